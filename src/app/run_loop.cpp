// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_loop.h"

namespace qz {

void RunLoop::post(Task task) {
    {
        const std::lock_guard lock(mutex_);
        ready_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void RunLoop::postAfter(std::chrono::milliseconds delay, Task task) {
    {
        const std::lock_guard lock(mutex_);
        // `posted_` breaks ties, so tasks due at the same time run in the order they were posted.
        delayed_.emplace(std::pair{Clock::now() + delay, posted_++}, std::move(task));
    }
    wake_.notify_one();
}

RunLoop::Task RunLoop::takeNext(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto now = Clock::now();
        // Every due delayed task is moved across before a ready one is returned, one per pass of
        // the loop.
        if (!delayed_.empty() && delayed_.begin()->first.first <= now) {
            // Delayed tasks that have fallen due join the ready ones in due order.
            auto node = delayed_.extract(delayed_.begin());
            ready_.push_back(std::move(node.mapped()));
            continue;
        }
        if (!ready_.empty()) {
            Task task = std::move(ready_.front());
            ready_.pop_front();
            return task;
        }
        // Ready tasks still run after the deadline; it ends the wait only when none is ready.
        if (now >= deadline)
            return {};
        // Sleeps until the deadline or the next delayed task falls due, whichever is first; a post
        // wakes it sooner.
        const auto wakeAt =
            delayed_.empty() ? deadline : std::min(deadline, delayed_.begin()->first.first);
        wake_.wait_until(lock, wakeAt);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
        Task task = takeNext(deadline);
        // Timed out with nothing to run: the result is `done()` as it stands then.
        if (!task)
            return done();
        task();
    }
    return true;
}

void RunLoop::runFor(Clock::duration duration) {
    // `done` never holds, so this runs until the deadline and ignores the result.
    runUntil([] { return false; }, Clock::now() + duration);
}

void LoopTimer::setInterval(int milliseconds) {
    interval_ = milliseconds;
    // Changing the interval while enabled replaces the tick already scheduled with one at the new
    // interval.
    if (enabled_)
        schedule();
}

void LoopTimer::setEnabled(bool enabled) {
    // Enabling an enabled timer does not restart its count.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled_) {
        schedule();
    } else {
        // Renewing the token drops the tick already posted, so disabling takes effect at once.
        ticks_.renew();
    }
}

void LoopTimer::schedule() {
    ticks_.renew();
    loop_.postAfter(std::chrono::milliseconds(interval_), ticks_.guard([this] {
                        schedule();  // the next tick counts from this one, as a window timer's does
                        onTick_();
                    }));
}

}  // namespace qz
