// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/manual_timers.h"

#include <algorithm>

namespace qz {

// Runs timers on a simulated clock, all state guarded by one mutex. setEvent stores each callback
// in pending_ under a fresh id and its deadline in byDeadline_. runNextDue takes the earliest
// entry, moves the clock to it and calls the callback with the lock released. advance and stall
// call runNextDue repeatedly on the caller's thread, so callbacks that arm timers of their own
// also run when those fall due. killEvent erases a pending timer and, from a thread other than the
// one running callbacks, waits on finished_ until that id has stopped running.
Timers::Clock::time_point ManualTimers::now() const {
    const std::lock_guard lock(mutex_);
    return now_;
}

std::uint32_t ManualTimers::setEvent(Clock::time_point deadline, Callback callback) {
    const std::lock_guard lock(mutex_);
    // After shutdown, new timers are refused with id 0.
    if (stopped_)
        return 0;
    // Skips 0, ids still pending and the running callback's id. After 2^32 - 1 the counter wraps
    // to 0, which is skipped as well.
    do {
        ++lastId_;
    } while (lastId_ == 0 || pending_.contains(lastId_) || lastId_ == running_);
    pending_.emplace(lastId_, std::move(callback));
    byDeadline_.emplace(deadline, lastId_);
    return lastId_;
}

bool ManualTimers::killEvent(std::uint32_t id) {
    std::unique_lock lock(mutex_);
    const bool wasPending = pending_.erase(id) > 0;
    if (wasPending) {
        std::erase_if(byDeadline_, [id](const auto& entry) { return entry.second == id; });
    }
    // Inside a callback on this same thread, waiting for that callback would never end, so the
    // call returns at once.
    if (runningOn_ != std::this_thread::get_id())
        finished_.wait(lock, [&] { return running_ != id; });
    return wasPending;
}

void ManualTimers::shutdown() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    pending_.clear();
    byDeadline_.clear();
}

bool ManualTimers::onTimerThread() const {
    const std::lock_guard lock(mutex_);
    return running_ != 0 && runningOn_ == std::this_thread::get_id();
}

std::uint32_t ManualTimers::timeGetTime() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - started_);
    return static_cast<std::uint32_t>(elapsed.count());
}

void ManualTimers::advance(Clock::duration duration) {
    const Clock::time_point until = now() + duration;
    // Each iteration runs one timer, so a timer a callback arms before `until` is found by a later
    // iteration.
    while (runNextDue(until)) {
    }
    const std::lock_guard lock(mutex_);
    // The clock ends at `until` even when no timer fell due; max keeps it from moving backward.
    now_ = std::max(now_, until);
}

void ManualTimers::stall(Clock::duration duration) {
    {
        const std::lock_guard lock(mutex_);
        now_ += duration;
    }
    // A zero advance runs every timer whose deadline the jump passed; the clock stays ahead of
    // their deadlines, so each callback sees itself late.
    advance(Clock::duration::zero());
}

bool ManualTimers::runUntilIdle(Clock::duration limit) {
    const Clock::time_point until = now() + limit;
    while (runNextDue(until)) {
    }
    // True only when nothing is pending; a timer beyond the limit leaves it false.
    return !nextDeadline().has_value();
}

std::optional<Timers::Clock::time_point> ManualTimers::nextDeadline() const {
    const std::lock_guard lock(mutex_);
    if (byDeadline_.empty())
        return std::nullopt;
    return byDeadline_.begin()->first;
}

bool ManualTimers::runNextDue(Clock::time_point until) {
    Callback callback;
    {
        const std::lock_guard lock(mutex_);
        if (byDeadline_.empty() || byDeadline_.begin()->first > until)
            return false;
        const auto next = byDeadline_.begin();
        // After a stall the clock is already past the deadline and stays there.
        now_ = std::max(now_, next->first);
        running_ = next->second;
        runningOn_ = std::this_thread::get_id();
        const auto found = pending_.find(next->second);
        callback = std::move(found->second);
        pending_.erase(found);
        byDeadline_.erase(next);
    }
    // The callback is called with the mutex released, so it may arm or kill timers without
    // deadlocking.
    callback();
    // Whatever the callback captured goes before a waiting killEvent learns it has finished.
    callback = nullptr;
    {
        const std::lock_guard lock(mutex_);
        running_ = 0;
        runningOn_ = {};
    }
    finished_.notify_all();
    return true;
}

}  // namespace qz
