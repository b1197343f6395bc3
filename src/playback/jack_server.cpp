// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/jack_server.h"

#include <jack/jack.h>

#include <mutex>

namespace qz {

namespace {

// Sends libjack's error and info messages to a function that drops them, installed once per
// process. Probes for a running JACK server by opening, then closing, a client that is not allowed
// to start a server.
void dropJackMessage(const char*) {}

}  // namespace

void silenceJackLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(dropJackMessage);
        jack_set_info_function(dropJackMessage);
    });
}

bool jackServerRunning() {
    silenceJackLog();
    // A null client is the only sign of failure read here, since no status pointer is passed.
    jack_client_t* probe = jack_client_open("qazmir-probe", JackNoStartServer, nullptr);
    if (probe == nullptr)
        return false;
    jack_client_close(probe);
    return true;
}

}  // namespace qz
