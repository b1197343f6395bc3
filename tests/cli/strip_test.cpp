// SPDX-License-Identifier: GPL-3.0-or-later
// boxes and strip as scripts see them, and play and render with a paper-strip box.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace qz::test {
namespace {

std::string waltz() {
    return std::string(QZ_FIXTURE_DIR) + "/wind-up-waltz.mid";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The user's profiles are looked for in a folder of the test's own while it lives.
class UserBoxes {
  public:
    // The folder member is built before this body runs, so its path exists when it is set here;
    // the earlier value is saved first so that the destructor can put it back.
    UserBoxes() {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            old_ = old;
        ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    }
    // Unsetting, rather than setting an empty value, when there was no earlier value leaves later
    // tests with the same environment they started with.
    ~UserBoxes() {
        if (old_)
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    // Writes NAME under qazmir/boxes/ in the test's folder and returns its full path, which the
    // tests then expect to see at the front of error lines such as "PATH:3: ...".
    std::string profile(const std::string& name, const std::string& text) const {
        return folder.file("qazmir/boxes/" + name, text);
    }

    TempFolder folder;

  private:
    // Empty when XDG_DATA_HOME was unset, which is not the same as being set to an empty string.
    std::optional<std::string> old_;
};

// The waltz at its own keys: a fifth down puts its tune on the comb, where its repeated notes
// need 14 mm a beat to keep their lines; so fast a crank is told.
constexpr const char* kWaltzReport =
    "box 15\n"
    "transpose -7\n"
    "mm-per-beat 14.0\n"
    "crank 229.5 rpm\n"
    "notes 63\n"
    "on-comb 55\n"
    "folded 8\n"
    "moved 0\n"
    "off-comb 0\n"
    "merged 0\n"
    "too-close 0\n"
    "holes 63\n"
    "melody-kept 100.0%\n"
    "melody-moved 0\n"
    "length 361.7 mm\n";
constexpr const char* kWaltzWarning =
    "warning the crank would turn 229.5 times a minute, faster than a hand turns it evenly: make "
    "the strip at 7.3 mm a beat (--mm-per-beat 7.3), which turns it about 120 times a minute\n";

// Without -o, the report goes to standard output; the crank warning goes to standard error and
// does not change the exit status.
TEST(StripCli, TheReportAndTheListingOnStandardOutput) {
    const UserBoxes boxes;
    const CliResult report = runCli({"strip", waltz(), "--box", "15"});
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.out, kWaltzReport);
    EXPECT_EQ(report.err, kWaltzWarning);

    // The listing goes to standard output alone; the report then goes to standard error.
    const CliResult listing = runCli({"strip", waltz(), "--box", "15", "-o", "-"});
    EXPECT_EQ(listing.status, 0);
    // With -o -, standard output carries only the listing, so the report moves to standard error
    // and comes before the warning.
    EXPECT_EQ(listing.err, std::string(kWaltzReport) + kWaltzWarning);
    EXPECT_EQ(listing.out.rfind("x_mm,line,key,status,source_key,role,tick\n20.000,", 0), 0u)
        << listing.out;
    // One header line plus one row for each of the 63 holes the report counts.
    EXPECT_EQ(std::count(listing.out.begin(), listing.out.end(), '\n'), 64);
    EXPECT_NE(listing.out.find(",folded,"), std::string::npos);

    // Printed, the report tells the pages and the pieces; the paper's name in any case.
    const TempFolder folder;
    // At 7.3 mm a beat the crank falls to about 120 rpm, so standard error stays empty.
    const CliResult printed = runCli({"strip", waltz(), "--box", "15", "--mm-per-beat", "7.3",
                                      "--paper", "a4", "-o", folder.path() + "waltz.pdf"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err, "");
    EXPECT_NE(printed.out.find("\ncrank 119.7 rpm\n"), std::string::npos) << printed.out;
    // The pages and pieces lines come right after the length line, which ends in " mm".
    EXPECT_NE(printed.out.find(" mm\npages 1\npieces 1\n"), std::string::npos) << printed.out;

    // Checks the --box=NAME form and explicit settings; these are echoed as given, so "+2" keeps
    // its sign and the report shows no fitted transpose.
    const CliResult fixed = runCli({"strip", waltz(), "--box=30C", "--transpose", "+2",
                                    "--mm-per-beat", "12.5", "--size", "4"});
    EXPECT_EQ(fixed.status, 0);
    EXPECT_NE(fixed.out.find("\ntranspose +2\nmm-per-beat 12.5\n"), std::string::npos) << fixed.out;
}

TEST(StripCli, EachExtensionWritesItsFileThroughTheSafeOutputPath) {
    const UserBoxes boxes;
    const TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> outputs{{"strip.csv", "x_mm,"},
                                                                   {"strip.SVG", "<?xml"},
                                                                   {"strip.pdf", "%PDF"},
                                                                   {"strip.mid", "MThd"}};
    // The file type follows the extension in any case ("strip.SVG" still writes SVG), and each
    // file is checked only by its first bytes.
    for (const auto& [name, magic] : outputs) {
        const CliResult run = runCli(
            {"strip", waltz(), "--box", "20", "--paper", "Letter", "-o", folder.path() + name});
        EXPECT_EQ(run.status, 0) << name << run.err;
        // When -o names a file, the report stays on standard output.
        EXPECT_EQ(run.out.rfind("box 20\n", 0), 0u) << run.out;
        EXPECT_EQ(readFile(folder.path() + name).rfind(magic, 0), 0u) << name;
    }
    // A link is written through and stays a link; no temporary file is left.
    std::ofstream(folder.path() + "real.svg") << "old";
    std::filesystem::create_symlink("real.svg", folder.path() + "link.svg");
    ASSERT_EQ(runCli({"strip", waltz(), "--box", "20", "-o", folder.path() + "link.svg"}).status,
              0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() + "link.svg"));
    // This run names no --paper, yet its SVG is expected to match the one written earlier with
    // --paper Letter.
    EXPECT_EQ(readFile(folder.path() + "real.svg"), readFile(folder.path() + "strip.SVG"));
    // The names are expected in byte order, so "strip.SVG" sorts before "strip.csv" because 'S'
    // comes before 'c'.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"link.svg", "real.svg", "strip.SVG",
                                                         "strip.csv", "strip.mid", "strip.pdf"}));
    const CliResult unwritable =
        runCli({"strip", waltz(), "--box", "20", "-o", folder.path() + "missing/strip.pdf"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.out.rfind("error Cannot write file ", 0), 0u) << unwritable.out;
}

// Each line shows the name, the number of keys, the lowest and highest MIDI notes, and the title.
// For example, the profile below has keys C4 to C5: 8 keys spanning 60-72, listed under its file
// name without ".box".
TEST(StripCli, BoxesListsTheBuiltInMechanismsThenTheUsersProfiles) {
    const UserBoxes boxes;
    const std::string builtIn =
        "15 15 60-84 15-note paper strip\n"
        "20 20 60-93 20-note paper strip\n"
        "30F 30 53-93 30-note paper strip from F3\n"
        "30C 30 48-88 30-note paper strip from C3\n"
        "33 33 48-81 33-note paper strip\n";
    EXPECT_EQ(runCli({"boxes"}).out, builtIn);
    boxes.profile("eight.box",
                  "title = Eight in C\nkeys = C4 D4 E4 F4 G4 A4 B4 C5\nwidth = 30\n"
                  "edge = 5\npitch = 2.5\nhole = 2\ngap = 6\nfeed = 5.5\n");
    const CliResult listed = runCli({"boxes"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, builtIn + "eight 8 60-72 Eight in C\n");
    EXPECT_EQ(runCli({"strip", waltz(), "--box", "eight"}).out.rfind("box eight\n", 0), 0u);

    // "hole = x" is on the profile's third line, hence ":3:". The good entries are still listed
    // before the error, and the exit status is then 1.
    const std::string damaged = boxes.profile("worn.box", "keys = C4 D4\nwidth = 30\nhole = x\n");
    const CliResult refused = runCli({"boxes"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, builtIn + "eight 8 60-72 Eight in C\nerror " + damaged +
                               ":3: hole must be a length in millimetres above 0 and at most "
                               "1000, not \"x\"\n");
    // An extra argument is wrong usage, which gives status 2 rather than 1.
    EXPECT_EQ(runCli({"boxes", "extra"}).status, 2);

    // A profile named like a built-in mechanism replaces it, listed once as the user's; a name
    // with a blank in it would not survive a line of words.
    std::filesystem::remove(damaged);
    boxes.profile("15.box",
                  "title = My 15\nkeys = C4 D4 E4 F4 G4 A4 B4 C5\nwidth = 30\n"
                  "edge = 5\npitch = 2.5\nhole = 2\ngap = 6\nfeed = 5.5\n");
    const std::string spaced = boxes.profile("my box.box", "keys = C4\n");
    const CliResult mine = runCli({"boxes"});
    EXPECT_EQ(mine.status, 1);
    // The user's 15 takes the first line with "(yours)", and the built-in 15 line is cut off by
    // starting after the first newline.
    EXPECT_EQ(mine.out, "15 8 60-72 My 15 (yours)\n" + builtIn.substr(builtIn.find('\n') + 1) +
                            "eight 8 60-72 Eight in C\nerror " + spaced +
                            ": a box's name holds no space: rename the file without one\n");
    // Box 15 now has the user's eight keys, so the waltz no longer gets the built-in report.
    EXPECT_NE(runCli({"strip", waltz(), "--box", "15"}).out, kWaltzReport);  // fitted to it
}

// Covers a profile path whose keys fall from E4 to D4, an unknown box name and a missing profile
// path. In each case the folder keeps only mine.box, so out.pdf is never made.
TEST(StripCli, ADamagedProfileOrAnUnknownBoxWritesNothing) {
    const UserBoxes boxes;
    const TempFolder folder;
    const std::string damaged = folder.file("mine.box", "keys = C4 E4 D4\n");
    for (const auto& [box, error] : std::vector<std::pair<std::string, std::string>>{
             {damaged, "error " + damaged + ":1: keys must ascend: D4 follows E4\n"},
             {"31", "error There is no music box \"31\".\n"},
             {folder.path() + "absent.box", "error Cannot open file \"" + folder.path() +
                                                "absent.box\". No such file or "
                                                "directory.\n"}}) {
        const CliResult run =
            runCli({"strip", waltz(), "--box", box, "-o", folder.path() + "out.pdf"});
        EXPECT_EQ(run.status, 1) << box;
        EXPECT_EQ(run.out, error);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"mine.box"});
    }
}

// Each case must end as wrong usage, with status 2 and nothing on standard output.
TEST(StripCli, WrongUsageAndSongsThatCannotBeLaidOut) {
    const UserBoxes boxes;
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"strip", waltz()},
             {"strip", waltz(), "--box", "15", "-o", "strip.png"},
             {"strip", waltz(), "--box", "15", "--transpose", "37"},
             {"strip", waltz(), "--box", "15", "--transpose", "up"},
             {"strip", waltz(), "--box", "15", "--mm-per-beat", "3.9"},
             {"strip", waltz(), "--box", "15", "--paper", "A5"},
             // Without a box, --transpose is the music box's own: -12 to 12.
             {"play", waltz(), "--transpose", "13"},
             {"play", waltz(), "--transpose", "auto"},
             {"render", waltz(), "-o", "x.wav", "--mm-per-beat", "10"}}) {
        const CliResult run = runCli(wrong);
        EXPECT_EQ(run.status, 2) << wrong.back();
        EXPECT_EQ(run.out, "") << wrong.back();
    }
    // Division in SMPTE frames (25 frames of 40 ticks): there are no beats to lay out.
    const TempFolder folder;
    // A division with its top bit set is an SMPTE frame rate and ticks per frame, as the Standard
    // MIDI File format defines it.
    const Bytes smpte = smf(0, 0xE728, {"00 90 3C 64 60 80 3C 40 00 FF 2F 00"});
    std::ofstream(folder.path() + "smpte.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(smpte.data()),
               static_cast<std::streamsize>(smpte.size()));
    const std::string cannot =
        "error The song's division is not a number of ticks per beat, so it cannot be laid out on "
        "a strip.\n";
    // Render with --box lays the song on a strip first, so it gives the same error as strip.
    // Neither command creates out.mid.
    for (const char* command : {"strip", "render"}) {
        const CliResult run = runCli(
            {command, folder.path() + "smpte.mid", "--box", "15", "-o", folder.path() + "out.mid"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.out, cannot) << command;
    }
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"smpte.mid"});
}

// The song is rendered twice at 8000 Hz: once on the cylinder box and once on the 33-note strip an
// octave down.
TEST(StripCli, RenderWithABoxRendersWhatTheStripHolds) {
    const UserBoxes boxes;
    const TempFolder folder;
    ASSERT_EQ(
        runCli({"render", waltz(), "-o", folder.path() + "cylinder.wav", "--rate", "8000"}).status,
        0);
    const CliResult strip = runCli({"render", waltz(), "-o", folder.path() + "strip.wav", "--rate",
                                    "8000", "--box", "33", "--transpose", "-12"});
    ASSERT_EQ(strip.status, 0) << strip.out;
    const std::string cylinder = readFile(folder.path() + "cylinder.wav");
    const std::string punched = readFile(folder.path() + "strip.wav");
    EXPECT_EQ(punched.substr(0, 4), "RIFF");
    EXPECT_NE(punched, cylinder);  // an octave lower, from another comb
}

TEST(StripCli, PlayWithABoxPlaysTheStripThroughTheBuiltInSynthesizer) {
    std::vector<std::string> environment = serverEnvironment();
    // The test server's address arrives in the environment handed to the CLI; without it, playing
    // could not reach a sound server.
    const bool pulse = std::any_of(environment.begin(), environment.end(), [](const auto& s) {
        return s.rfind("PULSE_SERVER=", 0) == 0;
    });
    if (!pulse)
        GTEST_SKIP() << "no PulseAudio test server: run through ctest, which starts it";
    const UserBoxes boxes;
    // With --once, play stops after one pass and reports the end of the song as its reason.
    const CliResult run =
        runCli({"play", cliFixture("tiny.mid"), "--box", "15", "--transpose", "0", "--once"},
               {.standardOutput = "", .environment = environment});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pass 1\nstopped end of song\n");
    // A crank has no spring to run down: round and round until interrupted.
    CliProcess cranked({"play", cliFixture("tiny.mid"), "--box", "15", "--transpose", "0"},
                       {.standardOutput = "", .environment = environment});
    // A third pass shows the song repeats without --once; up to 120 s are allowed for it.
    ASSERT_TRUE(cranked.waitForOutput("pass 3\n", std::chrono::seconds(120)))
        << cranked.out() << cranked.err();
    cranked.signal(SIGINT);
    // An interrupted play exits with 128 plus the signal number, which is 130 for SIGINT.
    EXPECT_EQ(cranked.wait(), 128 + SIGINT) << cranked.err();
    EXPECT_EQ(cranked.out().find("spring"), std::string::npos) << cranked.out();
    const std::string out = cranked.out();
    // The search for a newline starts before the final one, so this takes the text after the
    // second-to-last newline, which is the last line. For example, "pass 3\nstopped interrupted\n"
    // gives "stopped interrupted\n".
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "stopped interrupted\n") << out;

    // Play checks the box name too, and an unknown box fails with status 1 before anything is
    // played.
    const CliResult unknown = runCli({"play", cliFixture("tiny.mid"), "--box", "31"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "error There is no music box \"31\".\n");
}

}  // namespace
}  // namespace qz::test
