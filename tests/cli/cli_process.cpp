// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/test_servers.h"

extern char** environ;

namespace qz::test {

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path runFile(const char* what) {
    static std::atomic<int> runs{0};
    return fs::temp_directory_path() /
           ("qz-cli-run-" + std::to_string(::getpid()) + "-" + std::to_string(runs++) + "." + what);
}

}  // namespace

// The argument and environment arrays hold pointers into the strings of `argv` and `environment`,
// so both vectors must stay alive and unchanged until posix_spawn returns. `argv[0]` is the full
// QZ_CLI path because posix_spawn, unlike posix_spawnp, does not search PATH.
CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliOptions& options)
    : outFile_(runFile("out")), errFile_(runFile("err")) {
    std::vector<std::string> argv{QZ_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    std::vector<std::string> environment;
    // The test's own environment is copied first and the options' KEY=value settings are appended
    // after it, so the child gets both sets.
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    // With `standardOutput` set, the child never writes `outFile_`. `out()` then reads a file that
    // was never created and returns an empty string, and `waitForOutput` watches nothing.
    const std::string out =
        options.standardOutput.empty() ? outFile_.string() : options.standardOutput;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard input comes from /dev/null, so a child that reads it gets end of file at once
    // instead of waiting on the test runner's terminal.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The child starts with the default signal actions, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Dispositions set to ignore survive exec. Resetting these four signals to their defaults lets
    // the tests' SIGINT, SIGTERM, SIGHUP and a broken pipe act on the child as they would from a
    // shell. The empty mask keeps a signal blocked in the runner from staying blocked in the
    // child.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // On failure `pid_` goes back to -1, so `started()` is false, `signal` does nothing and
    // `wait()` returns -1000.
    if (posix_spawn(&pid_, argv[0].c_str(), &files, &attributes, argp.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
}

CliProcess::~CliProcess() {
    // A run that is still going is killed and then reaped by `wait()`, so no zombie is left
    // behind. The error_code overloads of remove keep a missing file from throwing in the
    // destructor.
    if (started() && !ended_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    std::error_code ignored;
    fs::remove(outFile_, ignored);
    fs::remove(errFile_, ignored);
}

void CliProcess::signal(int number) const {
    // Once `wait()` has reaped the child, its pid may belong to another process, so no signal is
    // sent after that.
    if (started() && !ended_)
        ::kill(pid_, number);
}

int CliProcess::wait() {
    if (!started())
        return -1000;
    if (!ended_) {
        int raw = 0;
        // A signal that reaches the test process can interrupt waitpid with EINTR; the loop
        // retries until the child is really reaped.
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        // For example, exit(2) gives 2 and death by SIGKILL (9) gives -9. The result is cached in
        // `status_`, so later calls return it without waiting again.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        ended_ = true;
    }
    return status_;
}

bool CliProcess::waitForOutput(const std::string& text, std::chrono::seconds quiet) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return false;
    // Watched before the first look, so that a write between the look and the wait still wakes.
    inotify_add_watch(watch, outFile_.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    bool found = false;
    // `ended_` only changes in `wait()`. Unless that has already run, a child that exits stops
    // writing, and the loop then ends through the `quiet` timeout.
    while (!(found = out().find(text) != std::string::npos) && !ended_) {
        pollfd ready{watch, POLLIN, 0};
        // The timeout is in milliseconds, so a quiet period of 5 seconds gives 5000. A timeout or
        // a poll error ends the wait.
        if (poll(&ready, 1, static_cast<int>(quiet.count() * 1000)) <= 0)
            break;
        char events[4096];
        // Reading drains the queued inotify events, so the next poll blocks until a new write
        // arrives instead of waking again at once.
        if (read(watch, events, sizeof events) <= 0)
            break;
    }
    close(watch);
    // A last look after the loop catches text that arrived after the final check, for instance
    // just before the timeout.
    return found || out().find(text) != std::string::npos;
}

std::string CliProcess::out() const {
    return readFile(outFile_);
}

std::string CliProcess::err() const {
    return readFile(errFile_);
}

CliResult runCli(const std::vector<std::string>& arguments, const CliOptions& options) {
    // The run is waited for before its files are read, so out and err are complete. The files are
    // removed when `run` is destroyed, after their contents have been copied into the result.
    CliProcess run(arguments, options);
    const int status = run.wait();
    return {status, run.out(), run.err()};
}

std::string cliFixture(const std::string& name) {
    return std::string(QZ_CLI_FIXTURES) + "/" + name;
}

std::string corpusFile(const std::string& name) {
    return std::string(QZ_CORPUS_DIR) + "/" + name;
}

std::vector<std::string> namesIn(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator visits entries in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> serverEnvironment() {
    std::vector<std::string> settings;
    for (const auto& [name, value] : testServerSettings()) settings.push_back(name + "=" + value);
    return settings;
}

}  // namespace qz::test
