// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// qazmir-cli run as a child process, without a shell: its exit status or the signal that ended
// it, and what it printed on standard output and standard error.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace qz::test {

struct CliOptions {
    /// Where standard output goes instead of a file of the run's own (/dev/full, for instance).
    std::string standardOutput;
    /// KEY=value settings added to the test's environment.
    std::vector<std::string> environment;
};

class CliProcess {
  public:
    explicit CliProcess(const std::vector<std::string>& arguments, const CliOptions& options = {});
    /// Ends a run that is still going (SIGKILL) and removes the output files.
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int number) const;
    /// Waits for the end: the exit status, or -N when signal N ended the process.
    int wait();
    std::string out() const;
    std::string err() const;
    /// Waits until standard output holds `text`, woken by each write to it (no polling); false
    /// when nothing was written for `quiet`, which only keeps a broken run from hanging the test.
    bool waitForOutput(const std::string& text, std::chrono::seconds quiet);

  private:
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

/// Runs the tool to its end.
CliResult runCli(const std::vector<std::string>& arguments, const CliOptions& options = {});

/// The tool's fixture folder and the shared corpus.
std::string cliFixture(const std::string& name);
std::string corpusFile(const std::string& name);

/// The names in the folder, sorted.
std::vector<std::string> namesIn(const TempFolder& folder);

/// The settings of the test servers that ctest's fixture wrote, as KEY=value lines; empty when
/// the tests do not run under ctest.
std::vector<std::string> serverEnvironment();

}  // namespace qz::test
