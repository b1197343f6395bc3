// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

namespace qz {

/// The thread the player lives on: the window thread of the desktop player, the main thread of the
/// command line. Work handed to it runs there, one task at a time and never inside the call that
/// hands it over, so a flow can wait for a timer or for the sequencer without blocking that thread.
class EventLoop {
  public:
    using Task = std::function<void()>;

    virtual ~EventLoop() = default;
    /// Runs `task` on the loop's thread as soon as it is free. Callable from any thread; this is
    /// how the timer thread's notices reach the player.
    virtual void post(Task task) = 0;
    /// Runs `task` on the loop's thread once `delay` has passed. Called on the loop's thread.
    virtual void postAfter(std::chrono::milliseconds delay, Task task) = 0;
    /// Runs `work` away from the loop's thread, so that the loop goes on meanwhile, then `done` on
    /// the loop's thread; jobs run one at a time in the order given. The work must touch nothing
    /// that the loop's thread uses until `done` runs. Called on the loop's thread.
    virtual void runAside(Task work, Task done) = 0;
};

}  // namespace qz
