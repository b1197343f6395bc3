// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Long work a loop hands away so that its own thread stays free: arranging a large song takes a
// tenth of a second or more, which would freeze the box's window and its moving works.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/event_loop.h"

namespace qz {

/// One worker thread that runs the jobs handed to it one after another, in the order given, and
/// posts each job's `done` to its loop once the work has finished. Destroying it lets the jobs
/// already handed over finish and post their `done` first, so work that was begun is never cut
/// off halfway; the loop must outlive it.
class AsideThread {
  public:
    explicit AsideThread(EventLoop& loop) : loop_(loop) {}
    AsideThread(const AsideThread&) = delete;
    AsideThread& operator=(const AsideThread&) = delete;

    /// Called on the loop's thread.
    void run(EventLoop::Task work, EventLoop::Task done);

  private:
    struct Job {
        EventLoop::Task work;
        EventLoop::Task done;
    };
    void runJobs(const std::stop_token& stop);

    EventLoop& loop_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    // Started by the first job, so that a loop that hands none over has no thread; last, so that it
    // is stopped and joined before what it uses goes.
    std::jthread thread_;
};

}  // namespace qz
