// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace qz {

/// One-shot timers with absolute deadlines and the clock they are measured on. The program uses
/// `TimerService` (a thread of its own and the steady clock); tests use `ManualTimers`, whose
/// clock moves only when the test advances it, so that nothing they check depends on how busy the
/// machine is.
class Timers {
  public:
    using Clock = std::chrono::steady_clock;
    using Callback = std::function<void()>;

    virtual ~Timers() = default;

    /// The time deadlines are measured against.
    virtual Clock::time_point now() const = 0;
    /// Arms a one-shot timer that runs `callback` at `deadline` (at once when it has passed).
    /// Returns the timer's id, never 0; 0 when the timers have been shut down.
    virtual std::uint32_t setEvent(Clock::time_point deadline, Callback callback) = 0;
    /// Cancels timer `id`. When its callback is running on another thread, waits until it has
    /// returned, so afterwards the callback neither runs nor will run. Called from a callback it
    /// cannot wait for itself and only cancels. Returns whether it was pending.
    virtual bool killEvent(std::uint32_t id) = 0;
    /// Refuses new timers and cancels the pending ones; idempotent.
    virtual void shutdown() = 0;
    /// Whether the caller is a timer's callback (which must not wait for callbacks to end).
    virtual bool onTimerThread() const = 0;
    /// Milliseconds since the timers started, wrapping like any 32-bit millisecond clock.
    virtual std::uint32_t timeGetTime() const = 0;
};

}  // namespace qz
