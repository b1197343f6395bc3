// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program of the test's own, started with its environment and its standard output read into
// memory as it comes.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qz::test {

class ChildProcess {
  public:
    /// Starts `argv` in `workingDir` with the test's environment plus `env`; standard error goes to
    /// the test's own.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env,
                 const std::string& workingDir = ".");
    /// Kills the program if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Sends `signal` to the program.
    void signal(int signal);
    /// The exit status once the program has ended within `timeout`; none if it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    /// What it has written to standard output so far.
    std::string output() const;
    /// Everything it wrote to standard output, once it has ended: the last bytes may still be on
    /// their way through the pipe when its exit is seen, so this waits for the pipe to close.
    std::string finalOutput();
    std::size_t outputSize() const;
    pid_t pid() const { return pid_; }

  private:
    void readOutput();

    pid_t pid_ = -1;
    int outFd_ = -1;
    std::optional<int> status_;
    mutable std::mutex mutex_;
    std::string output_;
    std::thread reader_;
};

/// Checks `done` every `every` until it holds, for at most `limit`; whether it came to hold. For
/// what only another process can tell (a bus name, a window, a recording), which sends nothing to
/// wait on.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20),
               std::chrono::milliseconds every = std::chrono::milliseconds(20));

/// What the session bus at `busAddress` answers to a `dbus-send --print-reply` of `arguments`;
/// the status of dbus-send goes to `status`.
std::string busAnswer(const std::string& busAddress, std::vector<std::string> arguments,
                      int* status = nullptr);

/// The unique name that owns `name` on the bus at `busAddress` now; empty when none does. A
/// program that has ended keeps its names until the bus has seen its connection close, a moment
/// later: a test that starts the next program waits for this to be empty first.
std::string busNameOwner(const std::string& busAddress, const std::string& name);
/// Waits until no program owns `name` on the bus at `busAddress`, for up to 20 s; whether none
/// does.
bool waitForBusNameFree(const std::string& busAddress, const std::string& name);

/// Runs a command to its end and returns its standard output; the status goes to `status`.
std::string runCommand(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env, int* status = nullptr);

/// The id of the first visible window on `display` whose name matches `namePattern`, waiting
/// until one shows; empty if none does.
std::string findVisibleWindow(const std::string& display, const std::string& namePattern);

}  // namespace qz::test
