// SPDX-License-Identifier: GPL-3.0-or-later
// Where qazmir-cli's -o leads: whatever the target is, it keeps its kind, a failure or an
// interrupt leaves no temporary file, and output that cannot be written is an error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "cli_process.h"
#include "support/smf_bytes.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void writeFile(const std::string& path, const Bytes& content) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
}

bool hasKind(const std::string& path, mode_t kind) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

/// Reads a FIFO to its end on a thread of its own, so that a writer never waits for a reader.
class FifoReader {
  public:
    explicit FifoReader(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_RDONLY);
            char buffer[65536];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                data_.append(buffer, n);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~FifoReader() { finish(); }
    /// What arrived. Call after the writer has ended: a reader still waiting for a writer that
    /// never came is let go by a writer that opens and closes at once.
    const std::string& finish() {
        if (thread_.joinable()) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            thread_.join();
        }
        return data_;
    }

  private:
    std::string path_;
    std::string data_;
    std::thread thread_;
};

/// A command that writes the file -o names, and how its files begin.
struct OutputCommand {
    std::string name;
    std::vector<std::string> arguments;  // -o TARGET follows
    std::string magic;
};

std::vector<OutputCommand> outputCommands() {
    const std::string tiny = cliFixture("tiny.mid");
    return {
        {"write", {"write", tiny}, "MThd"},
        {"export", {"export", tiny, "--size", "3"}, "MThd"},
        {"render", {"render", tiny, "--rate", "8000"}, "RIFF"},
    };
}

/// One kind of -o target: how to make it in an empty folder, and what must hold after one run.
struct OutputKind {
    std::string kind;
    bool needsRoot;                                      // makes a device node
    std::function<std::string(const TempFolder&)> make;  // returns the -o argument
    int status;
    std::vector<std::string> namesAfter;  // the folder's content: nothing replaced, no temporary
    /// Where the bytes land: a name in the folder, "-" for standard output, "" for nowhere
    /// to look (a device, a failure). A FIFO's bytes are what its reader got.
    std::string landsIn;
    std::function<bool(const TempFolder&)> kindKept;
};

bool makeDevice(const std::string& path, unsigned minor) {
    // The kernel's memory devices: 1,3 discards what it is given, 1,7 is always full.
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

std::vector<OutputKind> outputKinds() {
    const auto always = [](const TempFolder&) { return true; };
    return {
        {"a plain file",
         false,
         [](const TempFolder& f) {
             writeFile(f.path() + "out", "old");
             return f.path() + "out";
         },
         0,
         {"out"},
         "out",
         [](const TempFolder& f) { return hasKind(f.path() + "out", S_IFREG); }},
        {"a symbolic link",
         false,
         [](const TempFolder& f) {
             writeFile(f.path() + "real", "old");
             fs::create_symlink("real", f.path() + "link");
             return f.path() + "link";
         },
         0,
         {"link", "real"},
         "real",
         [](const TempFolder& f) {
             return hasKind(f.path() + "link", S_IFLNK) &&
                    fs::read_symlink(f.path() + "link") == "real";
         }},
        {"a FIFO",
         false,
         [](const TempFolder& f) {
             ::mkfifo((f.path() + "fifo").c_str(), 0644);
             return f.path() + "fifo";
         },
         0,
         {"fifo"},
         "fifo",
         [](const TempFolder& f) { return hasKind(f.path() + "fifo", S_IFIFO); }},
        {"a character device",
         true,
         [](const TempFolder& f) {
             makeDevice(f.path() + "null", 3);
             return f.path() + "null";
         },
         0,
         {"null"},
         "",
         [](const TempFolder& f) { return hasKind(f.path() + "null", S_IFCHR); }},
        {"a full device",
         true,
         [](const TempFolder& f) {
             makeDevice(f.path() + "full", 7);
             return f.path() + "full";
         },
         1,
         {"full"},
         "",
         [](const TempFolder& f) { return hasKind(f.path() + "full", S_IFCHR); }},
        {"a missing folder",
         false,
         [](const TempFolder& f) { return f.path() + "missing/out"; },
         1,
         {},
         "",
         always},
        {"stale temporary names",
         false,
         [](const TempFolder& f) {
             writeFile(f.path() + "out.part", "mine");
             writeFile(f.path() + "out.Xy12Ab", "mine");
             return f.path() + "out";
         },
         0,
         {"out", "out.Xy12Ab", "out.part"},
         "out",
         [](const TempFolder& f) {
             return readFile(f.path() + "out.part") == "mine" &&
                    readFile(f.path() + "out.Xy12Ab") == "mine";
         }},
        {"standard output as -",
         false,
         [](const TempFolder&) { return std::string("-"); },
         0,
         {},
         "-",
         always},
        {"/dev/stdout",
         false,
         [](const TempFolder&) { return std::string("/dev/stdout"); },
         0,
         {},
         "-",
         always},
    };
}

void runOutputKinds(bool devices) {
    for (const OutputCommand& command : outputCommands()) {
        std::vector<std::string> toStandardOutput = command.arguments;
        toStandardOutput.insert(toStandardOutput.end(), {"-o", "-"});
        const std::string expected = runCli(toStandardOutput).out;
        ASSERT_EQ(expected.substr(0, 4), command.magic) << command.name;
        for (const OutputKind& kind : outputKinds()) {
            if (kind.needsRoot != devices)
                continue;
            SCOPED_TRACE(command.name + " -o " + kind.kind);
            const TempFolder folder;
            std::vector<std::string> arguments = command.arguments;
            arguments.push_back("-o");
            arguments.push_back(kind.make(folder));
            std::optional<FifoReader> reader;
            if (kind.landsIn == "fifo")
                reader.emplace(arguments.back());
            const CliResult run = runCli(arguments);

            EXPECT_EQ(run.status, kind.status) << run.out << run.err;
            EXPECT_EQ(namesIn(folder), kind.namesAfter);
            EXPECT_TRUE(kind.kindKept(folder));
            if (kind.status != 0) {
                EXPECT_EQ(run.out.rfind("error Cannot write file ", 0), 0u) << run.out;
            }
            if (kind.landsIn.empty())
                continue;
            const std::string written = reader ? reader->finish()
                                        : kind.landsIn == "-"
                                            ? run.out
                                            : readFile(folder.path() + kind.landsIn);
            EXPECT_TRUE(written == expected)
                << written.size() << " bytes written, " << expected.size() << " expected";
        }
    }
}

TEST(OutputFiles, EveryKindOfTargetKeepsItsKindAndNoTemporaryRemains) {
    runOutputKinds(false);
}

TEST(OutputFiles, DeviceNodesAreWrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making device nodes to write to (mknod) needs root";
    const TempFolder probe;
    if (!makeDevice(probe.path() + "null", 3))
        GTEST_SKIP() << "this system refuses mknod even to root: " << std::strerror(errno);
    runOutputKinds(true);
}

/// A song of 1,500 ticks of 16.8 seconds each: seven hours, more than a WAV file can hold.
Bytes sevenHourSong() {
    return smf(
        0, 1,
        {"00 FF 51 03 FF FF FF 00 90 48 64 01 80 48 40 8B 5B 90 48 64 01 80 48 40 00 FF 2F 00"});
}

/// An hour of music box (215 ticks of 16.8 seconds): long enough to be interrupted.
Bytes hourSong() {
    return smf(
        0, 1,
        {"00 FF 51 03 FF FF FF 00 90 48 64 01 80 48 40 81 56 90 48 64 01 80 48 40 00 FF 2F 00"});
}

/// A minute of music box (4 ticks of 16.8 seconds): a render that takes a while.
Bytes minuteSong() {
    return smf(
        0, 1, {"00 FF 51 03 FF FF FF 00 90 48 64 01 80 48 40 03 90 48 64 01 80 48 40 00 FF 2F 00"});
}

/// Two drum notes on channel 10, which only the largest box plays.
Bytes drumSong() {
    return smf(0, 96, {"00 99 24 64 60 89 24 40 00 99 26 64 60 89 26 40 00 FF 2F 00"});
}

bool isWholeWave(const std::string& wav) {
    const auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(wav[at + static_cast<std::size_t>(i)]);
        return v;
    };
    return wav.size() > 44 && wav.compare(0, 4, "RIFF") == 0 && le32(4) == wav.size() - 8 &&
           le32(40) == wav.size() - 44;
}

TEST(OutputFiles, TwoRendersIntoOneTargetBothLeaveAWholeFile) {
    const TempFolder folder;
    writeFile(folder.path() + "song.mid", minuteSong());
    const std::vector<std::string> render{"render", folder.path() + "song.mid", "-o",
                                          folder.path() + "out.wav"};
    CliProcess first(render);
    CliProcess second(render);
    EXPECT_EQ(first.wait(), 0) << first.out() << first.err();
    EXPECT_EQ(second.wait(), 0) << second.out() << second.err();
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"out.wav", "song.mid"}));
    EXPECT_TRUE(isWholeWave(readFile(folder.path() + "out.wav")));
}

/// Whether the process has a file open in the folder other than the ones named there: the
/// unnamed temporary file a render writes to.
bool writesUnnamedFileIn(pid_t pid, const TempFolder& folder) {
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string to = fs::read_symlink(entry.path(), error).string();
        if (to.rfind(folder.path(), 0) == 0 && !fs::exists(to, error))
            return true;
    }
    return false;
}

TEST(OutputFiles, AnInterruptedOrKilledRenderLeavesTheOldFileAndNoTemporary) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const TempFolder folder;
        writeFile(folder.path() + "song.mid", hourSong());
        writeFile(folder.path() + "out.wav", "old");
        CliProcess render({"render", folder.path() + "song.mid", "-o", folder.path() + "out.wav"});
        // The render has begun once it holds its temporary file open; it has no name to look for.
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (!writesUnnamedFileIn(render.pid(), folder) &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(writesUnnamedFileIn(render.pid(), folder)) << "the render wrote no temporary";
        render.signal(signal);
        // SIGKILL cannot be caught: the process ends at once, with no chance to clean up.
        EXPECT_EQ(render.wait(), signal == SIGKILL ? -SIGKILL : 128 + signal)
            << render.out() << render.err();
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"out.wav", "song.mid"}));
        EXPECT_EQ(readFile(folder.path() + "out.wav"), "old");
    }
}

TEST(OutputFiles, RenderRefusesASongTooLongForAWaveBeforeRendering) {
    const TempFolder folder;
    writeFile(folder.path() + "song.mid", sevenHourSong());
    const CliResult run =
        runCli({"render", folder.path() + "song.mid", "-o", folder.path() + "out.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "error the song is too long for a WAV file\n");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"song.mid"});
}

TEST(OutputFiles, AFailingStandardOutputIsAnError) {
    const std::string tiny = cliFixture("tiny.mid");
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"describe", tiny}, {"arrange", tiny}, {"write", tiny, "-o", "-"}}) {
        SCOPED_TRACE(arguments.front());
        const CliResult run = runCli(arguments, {.standardOutput = "/dev/full", .environment = {}});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot write to standard output"), std::string::npos) << run.err;
    }
}

TEST(OutputFiles, AnEmptyArrangementIsAWarningOnly) {
    const TempFolder folder;
    writeFile(folder.path() + "drums.mid", drumSong());
    for (const std::string command : {"export", "render"}) {
        SCOPED_TRACE(command);
        const CliResult small =
            runCli({command, folder.path() + "drums.mid", "-o", folder.path() + "out"});
        EXPECT_EQ(small.status, 0) << small.out;
        EXPECT_EQ(small.out, "");
        EXPECT_NE(small.err.find("warning: the music box arrangement of " + folder.path() +
                                 "drums.mid" + " at size 2 has no notes"),
                  std::string::npos)
            << small.err;
        const CliResult monster = runCli(
            {command, folder.path() + "drums.mid", "-o", folder.path() + "out", "--size", "5"});
        EXPECT_EQ(monster.status, 0);
        EXPECT_EQ(monster.err, "");
    }
}

}  // namespace
}  // namespace qz::test
