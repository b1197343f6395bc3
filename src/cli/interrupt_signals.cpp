// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/interrupt_signals.h"

#include <csignal>

namespace qz::cli {

namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

// A signal handler can safely do nothing but store to such a variable.
volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void noteSignal(int signal) {
    if (receivedSignal == 0)
        receivedSignal = signal;
}

}  // namespace

InterruptSignals::InterruptSignals() {
    receivedSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in a system call (a FIFO with no reader yet, a stalled pipe) ends at
    // once, so that the command sees the signal.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        sigaction(kStopSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN)
            sigaction(kStopSignals[i], &action, nullptr);
    }
}

InterruptSignals::~InterruptSignals() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        sigaction(kStopSignals[i], &previous_[i], nullptr);
}

int InterruptSignals::received() const {
    return receivedSignal;
}

}  // namespace qz::cli
