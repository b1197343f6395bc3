// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "playback/timers.h"

namespace qz {

/// The program's timers: one-shot timers on one dedicated timer thread, with absolute deadlines on
/// the steady clock, a millisecond clock and a sleep.
class TimerService final : public Timers {
  public:
    TimerService();
    /// Cancels every pending timer, waits for a running callback and joins the thread.
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    Clock::time_point now() const override { return Clock::now(); }
    /// Callbacks run on the timer thread.
    std::uint32_t setEvent(Clock::time_point deadline, Callback callback) override;
    bool killEvent(std::uint32_t id) override;
    /// Also joins the thread.
    void shutdown() override;
    bool onTimerThread() const override;
    std::uint32_t timeGetTime() const override;
    static void sleep(std::chrono::milliseconds duration);

  private:
    struct Pending {
        Clock::time_point deadline;
        Callback callback;
    };

    void run();

    const Clock::time_point started_ = Clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;      // a new timer, a cancelled one, or shutdown
    std::condition_variable finished_;  // a callback has returned
    std::map<std::uint32_t, Pending> pending_;
    std::multimap<Clock::time_point, std::uint32_t> byDeadline_;
    std::uint32_t lastId_ = 0;
    std::uint32_t running_ = 0;  // id of the callback running now, 0 for none
    bool stopping_ = false;
    std::thread::id threadId_;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace qz
