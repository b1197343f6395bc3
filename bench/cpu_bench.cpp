// SPDX-License-Identifier: GPL-3.0-or-later
// What the running player costs the machine: the processor time of an idle qazmir with the
// built-in synthesizer, of qazmir playing a song, and of FluidSynth's own command-line player
// playing the same (original, not arranged) file on the same sound server, as a yardstick. Each
// figure is a share of one core over the measured seconds, for the program and for the PulseAudio
// server that its audio stream keeps busy.
//
// Runs the real programs as child processes. They need an audio server and an X server (or
// QT_QPA_PLATFORM=offscreen): run under scripts/test-servers (`scripts/test-servers start
// /tmp/qz-bench`, then `set -a; . /tmp/qz-bench/env; set +a`); the server's own share is shown
// when PULSE_SERVER is such a test server (its pid file lies beside the socket). The yardstick
// needs FluidSynth's command-line program: `apt-get install fluidsynth`.
//
//   cpu_bench [--qz-qazmir=PATH] [--qz-song=FILE] [--qz-seconds=N]
//
// --qz-qazmir measures another build of the player (the one built beside this program by default),
// --qz-song plays another file (the corpus's twinkle by default), --qz-seconds measures for N
// seconds (20) after two seconds of start-up.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "playback/synth_engine.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::string qazmirProgram = QZ_QAZMIR;
std::string songFile = QZ_CORPUS_DIR "/mma-twinkle.mid";
int measuredSeconds = 20;
constexpr auto kStartUp = std::chrono::seconds(2);

/// User and system time of a process so far, in clock ticks; none once it has gone.
std::optional<long long> cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto paren = text.rfind(')');
    if (paren == std::string::npos)
        return std::nullopt;
    // Fields 14 and 15, utime and stime, counted after the command name's closing parenthesis.
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 3; i <= 13; ++i) fields >> field;
    fields >> utime >> stime;
    return utime + stime;
}

/// The PulseAudio server's process when PULSE_SERVER is one of scripts/test-servers', whose pid
/// file lies beside its socket; 0 otherwise.
pid_t pulseServerPid() {
    const char* server = std::getenv("PULSE_SERVER");
    if (server == nullptr || std::strncmp(server, "unix:", 5) != 0)
        return 0;
    std::ifstream pidFile(fs::path(server + 5).parent_path() / "pid");
    pid_t pid = 0;
    return pidFile >> pid ? pid : 0;
}

/// A program started with the environment of this one plus `env`, in `workingDir`; ended by
/// destruction.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const fs::path& workingDir) {
        pid_ = fork();
        if (pid_ != 0)
            return;
        if (chdir(workingDir.c_str()) != 0)
            _exit(126);
        for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ~Child() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

/// A folder of its own for one run of the player, removed afterwards: the program in a "bin"
/// folder, so that it keeps its settings in the config folder, and an empty working folder.
class PlayerFolder {
  public:
    PlayerFolder() {
        std::string pattern = (fs::temp_directory_path() / "qz-cpu-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        root_ = pattern;
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "working");
        fs::copy_file(qazmirProgram, program());
    }
    ~PlayerFolder() {
        if (!root_.empty())
            fs::remove_all(root_);
    }
    bool ready() const { return !root_.empty(); }
    fs::path program() const { return root_ / "bin" / "qazmir"; }
    fs::path working() const { return root_ / "working"; }
    std::map<std::string, std::string> env() const {
        return {{"XDG_CONFIG_HOME", (root_ / "config").string()}};
    }

  private:
    fs::path root_;
};

/// Runs `argv` and reports its share of a core, and the sound server's, over the measured seconds
/// that follow its start-up.
void measure(benchmark::State& state, const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& env, const fs::path& workingDir) {
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const pid_t server = pulseServerPid();
    double programShare = 0;
    double serverShare = 0;
    for (auto _ : state) {
        Child child(argv, env, workingDir);
        std::this_thread::sleep_for(kStartUp);
        const auto before = cpuTicks(child.pid());
        const auto serverBefore = server != 0 ? cpuTicks(server) : std::nullopt;
        std::this_thread::sleep_for(std::chrono::seconds(measuredSeconds));
        const auto after = cpuTicks(child.pid());
        const auto serverAfter = server != 0 ? cpuTicks(server) : std::nullopt;
        if (!before || !after) {
            state.SkipWithError("the program ended early (no audio or X server?)");
            return;
        }
        state.SetIterationTime(measuredSeconds);
        const double seconds = static_cast<double>(measuredSeconds * ticksPerSecond);
        programShare = 100.0 * static_cast<double>(*after - *before) / seconds;
        if (serverBefore && serverAfter)
            serverShare = 100.0 * static_cast<double>(*serverAfter - *serverBefore) / seconds;
    }
    state.counters["cpu_percent"] = programShare;
    if (server != 0)
        state.counters["server_percent"] = serverShare;
}

void BM_QazmirIdle(benchmark::State& state) {
    const PlayerFolder folder;
    if (!folder.ready()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    measure(state, {folder.program().string()}, folder.env(), folder.working());
}
BENCHMARK(BM_QazmirIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_QazmirPlaying(benchmark::State& state) {
    const PlayerFolder folder;
    if (!folder.ready()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    measure(state, {folder.program().string(), songFile}, folder.env(), folder.working());
}
BENCHMARK(BM_QazmirPlaying)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_FluidsynthPlaying(benchmark::State& state) {
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0) {
        state.SkipWithError(
            "FluidSynth's command-line program is missing: apt-get install fluidsynth");
        return;
    }
    const std::string soundFont = findSoundFont(standardSoundFonts());
    // The same SoundFont and sound server, FluidSynth's own settings otherwise.
    measure(state, {"fluidsynth", "-a", "pulseaudio", "-i", "-n", "-q", soundFont, songFile}, {},
            fs::temp_directory_path());
}
BENCHMARK(BM_FluidsynthPlaying)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

/// Takes this program's own --qz-NAME=VALUE arguments out of `argv`.
std::vector<char*> takeOwnArguments(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--qz-qazmir=", 0) == 0) {
            qazmirProgram = argument.substr(12);
        } else if (argument.rfind("--qz-song=", 0) == 0) {
            songFile = fs::absolute(argument.substr(10)).string();
        } else if (argument.rfind("--qz-seconds=", 0) == 0) {
            measuredSeconds = std::max(1, std::stoi(argument.substr(13)));
        } else {
            rest.push_back(argv[i]);
        }
    }
    return rest;
}

}  // namespace
}  // namespace qz

int main(int argc, char** argv) {
    std::vector<char*> rest = qz::takeOwnArguments(argc, argv);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
