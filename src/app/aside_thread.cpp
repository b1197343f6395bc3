// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/aside_thread.h"

namespace qz {

void AsideThread::run(EventLoop::Task work, EventLoop::Task done) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(work), std::move(done)});
    }
    if (!thread_.joinable()) {
        thread_ = std::jthread([this](const std::stop_token& stop) { runJobs(stop); });
        return;
    }
    wake_.notify_one();
}

void AsideThread::runJobs(const std::stop_token& stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // A stop request still lets the jobs handed over so far run: their owners wait for
            // their `done`.
            wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job.work();
        loop_.post(std::move(job.done));
    }
}

}  // namespace qz
