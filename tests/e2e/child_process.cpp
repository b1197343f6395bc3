// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace qz::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env,
                           const std::string& workingDir) {
    // The close-on-exec flag keeps the read end out of the started program. The write end still
    // reaches it as standard output, because dup2 clears that flag on the new descriptor.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    // Child side: exit status 126 means the working folder could not be entered, and 127 means the
    // program could not be started. wait reports either as the program's own status.
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        if (::chdir(workingDir.c_str()) != 0)
            ::_exit(126);
        // Each entry overrides an inherited variable of the same name; everything else comes from
        // the test's own environment.
        for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        // execvp takes non-const pointers. The strings of argv stay alive until the exec replaces
        // this process.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    outFd_ = pipeFds[0];
    // The reader starts only once outFd_ is set. It runs until the pipe reaches end of file, which
    // happens when every holder of the write end has closed it.
    reader_ = std::thread([this] { readOutput(); });
}

ChildProcess::~ChildProcess() {
    // Without a known status the program is killed and reaped, for up to 10 s. The reader can then
    // see end of file and be joined.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(10));
    }
    if (reader_.joinable())
        reader_.join();
    ::close(outFd_);
}

void ChildProcess::readOutput() {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        // End of file or a read error ends the thread; output_ keeps what came before.
        if (n <= 0)
            return;
        const std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
    }
}

void ChildProcess::signal(int signal) {
    if (!status_)
        ::kill(pid_, signal);
}

// Polls every 20 ms until the deadline; a zero timeout checks only once. Once seen, the status is
// kept and returned again. Examples: exit(3) gives 3, and death by SIGKILL (9) gives 137.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (status_)
        return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        ::poll(nullptr, 0, 20);
    }
}

std::string ChildProcess::output() const {
    const std::lock_guard lock(mutex_);
    return output_;
}

// Blocks until the pipe closes, so it is only used once the program has ended.
std::string ChildProcess::finalOutput() {
    if (reader_.joinable())
        reader_.join();
    return output();
}

std::size_t ChildProcess::outputSize() const {
    const std::lock_guard lock(mutex_);
    return output_.size();
}

std::string runCommand(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env, int* status) {
    ChildProcess child(argv, env);
    // On timeout, status becomes -1. The destructor then kills the program.
    const auto result = child.wait(std::chrono::seconds(60));
    if (status != nullptr)
        *status = result.value_or(-1);
    // Joining the reader while the program still runs would block, so a timed-out run returns only
    // what was read so far.
    return result ? child.finalOutput() : child.output();
}

std::string findVisibleWindow(const std::string& display, const std::string& namePattern) {
    // xdotool gives up with an X error when a window it looks at goes away under it (another
    // program's window closing, a menu of the one we wait for): the search is then started again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int status = -1;
        std::istringstream ids(
            runCommand({"xdotool", "search", "--sync", "--onlyvisible", "--name", namePattern},
                       {{"DISPLAY", display}}, &status));
        std::string id;
        // The first whitespace-separated token is the first window id xdotool printed.
        if (ids >> id)
            return id;
    }
    return {};
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds every) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

std::string busAnswer(const std::string& busAddress, std::vector<std::string> arguments,
                      int* status) {
    arguments.insert(arguments.begin(),
                     {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000"});
    return runCommand(arguments, {{"DBUS_SESSION_BUS_ADDRESS", busAddress}}, status);
}

std::string busNameOwner(const std::string& busAddress, const std::string& name) {
    int status = -1;
    const std::string answer = busAnswer(busAddress,
                                         {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus.GetNameOwner", "string:" + name},
                                         &status);
    const auto quote = answer.find('"');
    if (status != 0 || quote == std::string::npos)
        return {};
    // Takes the text between the first two quotes, e.g. `string ":1.42"` gives :1.42. Without a
    // closing quote, it takes the rest of the answer.
    return answer.substr(quote + 1, answer.find('"', quote + 1) - quote - 1);
}

bool waitForBusNameFree(const std::string& busAddress, const std::string& name) {
    // Uses waitUntil's defaults: checks every 20 ms for up to 20 s.
    return waitUntil([&] { return busNameOwner(busAddress, name).empty(); });
}

}  // namespace qz::test
