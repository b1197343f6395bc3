// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <signal.h>

#include <array>

namespace qz::cli {

/// Catches the signals that ask a command to stop (Ctrl-C, SIGTERM, a hang-up) while it lives,
/// so that the command can end cleanly: silence the output, remove its temporary file. The
/// handler only notes the signal; the command checks `received` and stops. A signal that was
/// ignored when the program started (nohup, a background job) stays ignored. One at a time.
class InterruptSignals {
  public:
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    /// The signal that arrived first, 0 while none has.
    int received() const;

  private:
    std::array<struct sigaction, 3> previous_{};  // of SIGINT, SIGTERM, SIGHUP
};

/// The exit status of a command stopped by signal `signal`, as shells report one: 128 + signal.
constexpr int interruptedStatus(int signal) {
    return 128 + signal;
}

}  // namespace qz::cli
