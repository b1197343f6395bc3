// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/timer_service.h"

#include <sys/prctl.h>

namespace qz {

TimerService::TimerService() : thread_([this] { run(); }) {
    // threadId_ is written under the mutex because killEvent reads it while holding the same
    // mutex.
    const std::lock_guard lock(mutex_);
    threadId_ = thread_.get_id();
}

TimerService::~TimerService() {
    shutdown();
}

std::uint32_t TimerService::setEvent(Clock::time_point deadline, Callback callback) {
    std::uint32_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return 0;
        // Skips 0, which means both a refused timer and no running callback, any id still pending,
        // and the id of the callback running now, so that after wrapping a new timer does not
        // share an id a killEvent may be waiting on; 0xFFFFFFFF steps to 0, which is skipped, then
        // to 1.
        do {
            ++lastId_;
        } while (lastId_ == 0 || pending_.contains(lastId_) || lastId_ == running_);
        id = lastId_;
        pending_.emplace(id, Pending{deadline, std::move(callback)});
        byDeadline_.emplace(deadline, id);
    }
    wake_.notify_one();
    return id;
}

bool TimerService::killEvent(std::uint32_t id) {
    std::unique_lock lock(mutex_);
    bool wasPending = false;
    if (const auto found = pending_.find(id); found != pending_.end()) {
        // Several timers may share a deadline, so equal_range narrows to them and the id picks
        // this one.
        const auto [first, last] = byDeadline_.equal_range(found->second.deadline);
        for (auto it = first; it != last; ++it) {
            if (it->second == id) {
                byDeadline_.erase(it);
                break;
            }
        }
        pending_.erase(found);
        wasPending = true;
    }
    // On the timer thread the caller may be the running callback itself, whose wait would never
    // end, so it only cancels.
    if (std::this_thread::get_id() != threadId_) {
        finished_.wait(lock, [&] { return running_ != id; });
    }
    return wasPending;
}

void TimerService::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        // Only a call after a completed join returns here; one made from the timer thread leaves
        // the thread joinable, so the destructor still joins it.
        if (stopping_ && !thread_.joinable())
            return;
        stopping_ = true;
        pending_.clear();
        byDeadline_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable() && std::this_thread::get_id() != threadId_)
        thread_.join();
}

bool TimerService::onTimerThread() const {
    return std::this_thread::get_id() == threadId_;
}

std::uint32_t TimerService::timeGetTime() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    return static_cast<std::uint32_t>(elapsed.count());
}

void TimerService::sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

void TimerService::run() {
    // The default timer slack of 50 microseconds would be added to every wake-up; one is enough.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (byDeadline_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto next = byDeadline_.begin();
        // A copy: the entry may be erased while the wait has the lock released.
        const Clock::time_point deadline = next->first;
        if (Clock::now() < deadline) {
            // Returns early for a new or cancelled timer or shutdown; the loop then looks again at
            // the earliest deadline.
            wake_.wait_until(lock, deadline);
            continue;
        }
        const std::uint32_t id = next->second;
        byDeadline_.erase(next);
        const auto found = pending_.find(id);
        Callback callback = std::move(found->second.callback);
        pending_.erase(found);
        // Set before unlocking, so a killEvent arriving during the callback waits for it.
        running_ = id;
        lock.unlock();
        callback();
        // Whatever the callback captured goes before a waiting killEvent learns it has finished.
        callback = nullptr;
        lock.lock();
        running_ = 0;
        finished_.notify_all();
    }
}

}  // namespace qz
