// SPDX-License-Identifier: GPL-3.0-or-later
// combs and cylinder as scripts see them, and render with a comb.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/temp_folder.h"

namespace qz::test {
namespace {

// The counts add up: 66 on the comb, 7 folded and 53 beyond make the 126 notes, and the 66 + 7
// placed notes make the 73 pins.
constexpr const char* kLavenderReport =
    "comb 18Ab\n"
    "transpose +24\n"
    "turn 20 s\n"
    "notes 126\n"
    "on-comb 66\n"
    "folded 7\n"
    "off-comb 0\n"
    "merged 0\n"
    "too-close 0\n"
    "beyond 53\n"
    "pins 73\n"
    "melody-kept 100.0%\n";

TEST(CylinderCli, TheReportTheListingAndTheWarnings) {
    const TempFolder folder;
    const std::string csv = folder.path() + "lavender.CSV";
    // With the listing written to a file, the report goes to standard output, and the upper-case
    // .CSV extension is accepted.
    const CliResult written = runCli({"cylinder", corpusFile("pb-lavenders-blue.mid"), "--comb",
                                      "18Ab", "--turn", "20", "-o", csv});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, kLavenderReport);
    // The warning repeats the report's beyond count of 53.
    EXPECT_NE(written.err.find("warning 53 notes start after the turn's end"), std::string::npos)
        << written.err;

    // On standard output the listing stays a CSV file; the report goes to standard error.
    const CliResult listed = runCli({"cylinder", corpusFile("pb-lavenders-blue.mid"), "--comb",
                                     "18Ab", "--turn=20", "-o", "-"});
    ASSERT_EQ(listed.status, 0);
    // rfind from position 0 only matches at the start, so the listing must begin with its header
    // and this row. The row shows transposing and folding: source key 40 + 24 = 64 lies below the
    // comb's lowest 72. It folds up an octave to 76 and lands on tooth 2.
    EXPECT_EQ(listed.out.rfind("angle_deg,tooth,key,status,source_key,role,tick\n"
                               "0.500,2,76,folded,40,melody,576\n",
                               0),
              0u)
        << listed.out.substr(0, 200);
    // Here the same report must stand at the very start of standard error.
    EXPECT_EQ(listed.err.rfind(kLavenderReport, 0), 0u) << listed.err;
}

TEST(CylinderCli, CombsListsTheUsersOwnAndADamagedProfileWritesNothing) {
    const TempFolder folder;
    const std::string good =
        "title = Mine\nkeys = G4 A4 B4 C5\ndiameter = 13\nlength = 5\nfirst = 1\npitch = 1\n"
        "pin = 0.6\nheight = 0.8\naxle = 2\nturn = 16\nrecover = 0.5\n";
    // This user profile has a built-in comb's name, so the listing marks it "(yours)" and keeps it
    // in the built-in's place, second.
    folder.file("qazmir/combs/18Ab.comb", good);
    folder.file("qazmir/combs/four.comb", good);
    // XDG_DATA_HOME points the program at the folder, so profiles are read from its qazmir/combs.
    const CliOptions user{{}, {"XDG_DATA_HOME=" + folder.path()}};
    const CliResult listed = runCli({"combs"}, user);
    EXPECT_EQ(listed.status, 0);
    // Each row gives name, tooth count, lowest-highest key and title, so the four keys G4 to C5
    // give 67-72.
    EXPECT_EQ(listed.out,
              "18C 18 72-96 18-note movement in C\n"
              "18Ab 4 67-72 Mine (yours)\n"
              "four 4 67-72 Mine\n");

    folder.file("qazmir/combs/bad.comb", "keys = C5 D5\ndiameter = thirteen\n");
    const std::string out = folder.path() + "bad.stl";
    const CliResult refused =
        runCli({"cylinder", corpusFile("pb-lavenders-blue.mid"), "--comb", "bad", "-o", out}, user);
    // The error goes to standard output with status 1, and the requested STL is never created.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "error " + folder.path() +
                               "qazmir/combs/bad.comb:2: diameter must be a length in "
                               "millimetres above 0 and at most 1000, not \"thirteen\"\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    // Listing combs while a damaged profile is present also fails, naming the same file and line.
    const CliResult withBad = runCli({"combs"}, user);
    EXPECT_EQ(withBad.status, 1);
    EXPECT_NE(withBad.out.find("error " + folder.path() + "qazmir/combs/bad.comb:2: "),
              std::string::npos);
}

TEST(CylinderCli, WrongUsage) {
    const std::string song = corpusFile("pb-lavenders-blue.mid");
    // Each command lacks a required option, asks for an unsupported output or an invalid value, or
    // combines options its command refuses. All must fail with status 2 and print the usage.
    const std::vector<std::vector<std::string>> wrong{
        {"cylinder", song, "--comb", "18C"},
        {"cylinder", song, "-o", "x.stl"},
        {"cylinder", song, "--comb", "18C", "-o", "x.obj"},
        {"cylinder", song, "--comb", "18C", "-o", "x.stl", "--turn", "fast"},
        {"cylinder", song, "--comb", "18C", "-o", "x.stl", "--transpose", "40"},
        {"render", song, "-o", "x.wav", "--box", "15", "--comb", "18C"},
        {"render", song, "-o", "x.wav", "--turn", "10"},
        {"play", song, "--comb", "18C", "--mm-per-beat", "8"},
    };
    for (const auto& args : wrong) {
        const CliResult run = runCli(args);
        EXPECT_EQ(run.status, 2) << args[0] << ' ' << args.back();
        EXPECT_NE(run.err.find("usage: qazmir-cli"), std::string::npos);
    }
}

TEST(CylinderCli, RenderWithACombPlaysOneTurn) {
    const TempFolder folder;
    const std::string wav = folder.path() + "turn.wav";
    const CliResult run = runCli({"render", corpusFile("pb-lavenders-blue.mid"), "--comb", "18C",
                                  "--turn", "6", "-o", wav, "--rate", "8000"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // 16-bit stereo: the set-up's moment, one turn, and two seconds of decay.
    const double seconds = static_cast<double>(std::filesystem::file_size(wav) - 44) / (8000 * 4);
    // The sound must last at least the turn and its decay, leaving under half a second for the
    // set-up.
    EXPECT_GT(seconds, 6 + 2);
    EXPECT_LT(seconds, 6 + 2.5);
}

}  // namespace
}  // namespace qz::test
