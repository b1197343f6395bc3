#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace qz {

/// One-shot timers on one dedicated timer thread, with absolute deadlines on the steady clock, a
/// millisecond clock and a sleep.
class TimerService {
  public:
    using Clock = std::chrono::steady_clock;
    using Callback = std::function<void()>;

    TimerService();
    /// Cancels every pending timer, waits for a running callback and joins the thread.
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    /// Arms a one-shot timer that runs `callback` on the timer thread at `deadline` (at once when
    /// the deadline has passed). Returns the timer's id, never 0; 0 when the service refuses it
    /// because it has been shut down.
    std::uint32_t setEvent(Clock::time_point deadline, Callback callback);
    /// Cancels timer `id`. When its callback is running on another thread, waits until it has
    /// returned, so afterwards the callback neither runs nor will run. Called from the timer thread
    /// (by a callback) it cannot wait for itself and only cancels. Returns whether it was pending.
    bool killEvent(std::uint32_t id);
    /// Refuses new timers, cancels the pending ones and joins the thread; idempotent.
    void shutdown();
    bool onTimerThread() const;

    /// Milliseconds since the service started, wrapping like any 32-bit millisecond clock.
    std::uint32_t timeGetTime() const;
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
