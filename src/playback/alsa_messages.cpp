// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/alsa_messages.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace qz {

namespace {

// Installs, once for the whole process, an ALSA error handler that ignores all its arguments, so
// the library's messages are dropped instead of printed.
extern "C" void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silenceAlsaLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(dropAlsaMessage); });
}

}  // namespace qz
