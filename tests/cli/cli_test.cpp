// SPDX-License-Identifier: GPL-3.0-or-later
// qazmir-cli as scripts see it: exact output, exit codes and the files it writes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/version.h"
#include "cli_process.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace {

// Only standard output and the exit status are kept; `cli()` sends standard error to /dev/null.
struct CliRun {
    std::string out;
    int status;
};

std::string shellQuoted(const std::string& s) {
    return "'" + s + "'";
}

/// Runs the tool with the arguments (already quoted where needed); stdout is captured.
CliRun cli(const std::string& arguments, const std::string& environment = "") {
    // The command goes through `/bin/sh` via popen. `environment`, such as "env 'KEY=value' ", is
    // placed before the quoted tool path, and the arguments are pasted in as given.
    const std::string command =
        environment + " " + shellQuoted(QZ_CLI) + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    CliRun run{"", -1};
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.out.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    // The status stays -1 when popen fails or the shell did not exit normally.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::string fixture(const std::string& name) {
    return shellQuoted(std::string(QZ_CLI_FIXTURES) + "/" + name);
}
std::string corpus(const std::string& name) {
    return shellQuoted(std::string(QZ_CORPUS_DIR) + "/" + name);
}
/// A path in a folder of this run's own, which goes with it.
std::string temporary(const std::string& name) {
    // A function-local static, so every call in this test program shares one folder, which is
    // removed at program exit.
    static const qz::test::TempFolder folder;
    return folder.path() + name;
}

TEST(Cli, DescribePrintsTheSongTheLogAndEveryEvent) {
    const CliRun run = cli("describe " + fixture("tiny.mid"));
    EXPECT_EQ(run.status, 0);
    // The full `describe` listing of tiny.mid: the song line, the reader's log line for a note
    // without a NOTE OFF, then each track followed by its events.
    EXPECT_EQ(run.out,
              "song format=1 trackCount=2 division=96 resetFlags=0 lastTick=288 firstNoteTick=0 "
              "title=Tiny\n"
              "log NOTE OFF NOT Found. Duration adjusted.001:02:000 Chn = 01 Note ON:Key 062[ D 4] "
              "Vel = 080 Dur = 0192\n"
              "track 0 number=0 name=Tiny channels=0000 endTick=0 firstNoteTick=-1 events=3\n"
              "event 0 001:01:000 Tiny\n"
              "event 0 001:01:000 Time: 3/4 p3 = 24 p4 = 8\n"
              "event 0 001:01:000 Tempo = 500000 usec/beat\n"
              "track 1 number=1 name=Track1 channels=0001 endTick=288 firstNoteTick=0 events=4\n"
              "event 0 001:01:000 Chn = 01 Prog Chg:Prog No  10 Music Box\n"
              "event 0 001:01:000 Chn = 01 Note ON:Key 060[ C 4] Vel = 100 Dur = 0096\n"
              "event 96 001:02:000 Chn = 01 Note ON:Key 062[ D 4] Vel = 080 Dur = 0192\n"
              "event 288 002:01:000 Chn = 01 Ctrl Chg:Data 100 Main Volume(7)\n");
}

TEST(Cli, UnreadableFilesAndWrongUsage) {
    // A file the reader rejects exits with 1 and prints a single "error" line on standard output.
    EXPECT_EQ(cli("describe " + corpus("bad-no-eot.mid")).out,
              "error Data may have been broken.\n");
    EXPECT_EQ(cli("describe " + corpus("bad-no-eot.mid")).status, 1);
    EXPECT_EQ(cli("arrange " + corpus("bad-hdr-only.mid")).out,
              "error Couldn't find MIDI Track block\n");
    // Each wrong usage, from no command at all to a second file, must exit with 2 and print
    // nothing on standard output.
    for (const char* wrong :
         {"", "describe", "frobnicate x.mid", "arrange x.mid --size 9", "arrange x.mid --size 2,",
          "write x.mid", "play x.mid --spring 1 --battery", "describe a.mid b.mid"}) {
        const CliRun run = cli(wrong);
        EXPECT_EQ(run.status, 2) << wrong;
        EXPECT_EQ(run.out, "") << wrong;
    }
}

TEST(Cli, HelpAndVersion) {
    for (const std::vector<std::string>& asks : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"play", "song.mid", "--help"}}) {
        const qz::test::CliResult run = qz::test::runCli(asks);
        EXPECT_EQ(run.status, 0) << asks.front();
        // `rfind(x, 0) == 0` holds only when the output starts with `x`, a prefix test used
        // throughout these tests.
        EXPECT_EQ(run.out.rfind("usage: qazmir-cli COMMAND", 0), 0u) << asks.front();
        EXPECT_NE(run.out.find("\n  render FILE -o OUT.wav"), std::string::npos) << asks.front();
        EXPECT_EQ(run.err, "") << asks.front();
    }
    const qz::test::CliResult version = qz::test::runCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qazmir-cli " + std::string(qz::app::programVersion()) + "\n");
    // A Debian version: the release, then the commits since it and the commit.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("qazmir-cli [0-9]+(\\.[0-9]+)*"
                                                         "(\\+[0-9]+\\.g[0-9a-f]+(\\.dirty)?)?\n")))
        << version.out;
}

TEST(Cli, TheManualPageExplainsEveryCommandAndOption) {
    std::ifstream in(QZ_MAN_PAGE);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty()) << QZ_MAN_PAGE;
    // Man pages write hyphens as `\-`; turning them back into `-` lets options such as `--help`
    // match literally.
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    const auto documented = [&](const std::string& word) {
        // A word counts as documented only when whitespace, a double quote or the start of the
        // text comes before it, and whitespace, a double quote, a comma or the end comes after it.
        // So "-o" does not match inside "--once".
        return std::regex_search(page, std::regex("(^|[\\s\"])" + word + "([\\s\",]|$)"));
    };
    // Every command and option of the usage text.
    std::istringstream lines(qz::test::runCli({"--help"}).out);
    std::string line;
    while (std::getline(lines, line)) {
        // Only usage lines indented by two spaces name a command. For "  render FILE -o OUT.wav"
        // the command is "render" and the option found is "-o".
        if (line.rfind("  ", 0) != 0)
            continue;
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        EXPECT_TRUE(documented(command)) << command;
        // An option must follow a space or '[', so hyphens inside words such as OUT-FILE are not
        // taken as options.
        const std::regex option(R"([ \[](--?[a-z][-a-z]*))");
        for (auto m = std::sregex_iterator(line.begin(), line.end(), option);
             m != std::sregex_iterator(); ++m) {
            EXPECT_TRUE(documented((*m)[1].str())) << (*m)[1].str();
        }
    }
}

TEST(Cli, OptionsWithEqualsSignsAndTheEndOfOptions) {
    const std::string tiny = qz::test::cliFixture("tiny.mid");
    const qz::test::CliResult spaced =
        qz::test::runCli({"arrange", tiny, "--size", "0", "--low", "60"});
    ASSERT_EQ(spaced.status, 0);
    // Options written with '=' and placed before or after the file must give the same arrangement
    // as the spaced form.
    EXPECT_EQ(qz::test::runCli({"arrange", "--size=0", tiny, "--low=60"}).out, spaced.out);
    EXPECT_EQ(qz::test::runCli({"describe", "--", tiny}).out,
              qz::test::runCli({"describe", tiny}).out);
    // After "--" a word is a file, whatever it looks like.
    const qz::test::CliResult file = qz::test::runCli({"describe", "--", "--help"});
    // "--help" after "--" is read as a file name, so the run fails to read it (status 1) instead
    // of printing the usage text.
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.out.rfind("error ", 0), 0u) << file.out;
    EXPECT_EQ(qz::test::runCli({"arrange", tiny, "--reduce=1"}).status, 2);
}

TEST(Cli, DeviceAndSoundFontErrorsSayWhatToDo) {
    const std::string tiny = qz::test::cliFixture("tiny.mid");
    const qz::test::CliResult noSuchOutput = qz::test::runCli({"play", tiny, "--device", "99"});
    EXPECT_EQ(noSuchOutput.status, 1);
    EXPECT_EQ(noSuchOutput.out,
              "error There is no MIDI output 99. qazmir-cli devices lists the outputs and their "
              "numbers.\n");

    // No sound server, no ALSA configuration that finds a card, no JACK server: no audio output.
    const qz::test::CliResult noAudio = qz::test::runCli(
        {"play", tiny},
        {.standardOutput = "",
         .environment = {"PULSE_SERVER=unix:/nonexistent", "ALSA_CONFIG_PATH=/nonexistent",
                         "JACK_DEFAULT_SERVER=qz-no-server", "JACK_NO_START_SERVER=1"}});
    EXPECT_EQ(noAudio.status, 1);
    EXPECT_EQ(noAudio.out.rfind(
                  "error The built-in synthesizer found no audio output. Start the desktop's sound "
                  "server (PulseAudio or PipeWire) or JACK and play again",
                  0),
              0u)
        << noAudio.out;
    EXPECT_EQ(noAudio.err, "");  // nothing of the ALSA library's own

    const qz::test::TempFolder folder;
    const std::string manifest = qz::test::corpusFile("MANIFEST.md");
    const std::vector<std::pair<std::string, std::string>> soundFonts{
        {"/nonexistent/GM.sf2",
         "error cannot read the SoundFont /nonexistent/GM.sf2: No such file or directory\n"},
        {manifest, "error " + manifest + " is not a SoundFont\n"},
    };
    for (const auto& [soundFont, error] : soundFonts) {
        const qz::test::CliResult run = qz::test::runCli(
            {"render", tiny, "-o", folder.path() + "out.wav", "--soundfont", soundFont});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, error);
        // A failed render must leave no partial out.wav in the folder.
        EXPECT_TRUE(qz::test::namesIn(folder).empty());
    }
}

TEST(Cli, WriteGivesBackTheSameSong) {
    const std::string out = temporary("qz-cli-written.mid");
    ASSERT_EQ(cli("write " + fixture("tiny.mid") + " -o " + shellQuoted(out)).status, 0);
    const std::string again = cli("describe " + shellQuoted(out)).out;
    const std::string original = cli("describe " + fixture("tiny.mid")).out;
    // The written file pairs every note, so only the reader's log line is gone.
    std::string expected = original;
    // The erased span runs from "log " up to "track 0", which removes exactly the reader's log
    // line from the expected listing.
    expected.erase(expected.find("log "), original.find("track 0") - original.find("log "));
    EXPECT_EQ(again, expected);
    const CliRun failed = cli("write " + fixture("tiny.mid") + " -o /nonexistent-folder/x.mid");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out.rfind("error ", 0), 0u);
}

TEST(Cli, ArrangingAtOneSizeAfterAnotherEqualsArrangingOnce) {
    const std::string file = corpus("omsx-harp-harmony.mid");
    const CliRun once = cli("arrange " + file + " --size 2");
    EXPECT_EQ(once.status, 0);
    // Arranging at size 5 and then 2 must print the same result as arranging at size 2 directly.
    EXPECT_EQ(cli("arrange " + file + " --size 5,2").out, once.out);
    EXPECT_NE(once.out.find("\ntempo "), std::string::npos);
    EXPECT_EQ(once.out.rfind("roles bass=", 0), 0u);
}

TEST(Cli, ExportWritesAReadableArrangement) {
    const std::string out = temporary("qz-cli-export.mid");
    ASSERT_EQ(
        cli("export " + corpus("mma-twinkle.mid") + " -o " + shellQuoted(out) + " --size 3").status,
        0);
    const CliRun described = cli("describe " + shellQuoted(out));
    EXPECT_EQ(described.status, 0);
    EXPECT_NE(described.out.find("Note ON"), std::string::npos);
}

TEST(Cli, ExportWithTempoPlaysAtTheMusicBoxSpeed) {
    const qz::test::TempFolder folder;
    const qz::test::Bytes song =
        qz::test::smf(0, 96, {"00 FF 51 03 0B 71 B0 00 90 3C 64 60 80 3C 40 00 FF 2F 00"});
    std::ofstream(folder.path() + "song.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()),
               static_cast<std::streamsize>(song.size()));
    // The same song is exported with and without --tempo; the tempo event is expected in the
    // output exactly when the flag was given.
    for (const bool tempo : {true, false}) {
        std::vector<std::string> arguments{"export", folder.path() + "song.mid", "-o",
                                           folder.path() + "out.mid"};
        if (tempo)
            arguments.push_back("--tempo");
        ASSERT_EQ(qz::test::runCli(arguments).status, 0);
        const std::string described = qz::test::runCli({"describe", folder.path() + "out.mid"}).out;
        EXPECT_EQ(
            described.find("event 0 001:01:000 Tempo = 750000 usec/beat\n") != std::string::npos,
            tempo)
            << described;
        // Without --tempo no tempo line may appear anywhere, not only at tick 0.
        EXPECT_EQ(described.find("Tempo =") != std::string::npos, tempo) << described;
    }
}

TEST(Cli, ExportTransposesAndSpeedsUpTheMusicBox) {
    const qz::test::TempFolder folder;
    // One note of key 60 at 80 beats a minute: a small song, folded at size 2 into 81-115.
    const qz::test::Bytes song =
        qz::test::smf(0, 96, {"00 FF 51 03 0B 71 B0 00 90 3C 64 60 80 3C 40 00 FF 2F 00"});
    std::ofstream(folder.path() + "song.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()),
               static_cast<std::streamsize>(song.size()));
    struct Case {
        std::vector<std::string> options;
        const char* tempo;  // the tempo line, or none
        const char* key;
    };
    // The tempo values scale inversely with the speed percentage: 750000 × 100 / 150 = 500000 and
    // 750000 × 100 / 25 = 3000000. The keys are where the tool places the note after transposing
    // and folding, so the case with -12 still expects key 84.
    for (const Case& c :
         {Case{{"--tempo"}, "Tempo = 750000", "Key 084"},
          Case{{"--tempo", "--speed", "150", "--transpose", "2"}, "Tempo = 500000", "Key 086"},
          Case{{"--tempo", "--speed", "25", "--transpose", "-12"}, "Tempo = 3000000", "Key 084"},
          Case{{"--speed", "200", "--transpose", "+9"}, nullptr, "Key 081"}}) {
        std::vector<std::string> arguments{"export", folder.path() + "song.mid", "-o",
                                           folder.path() + "out.mid"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(qz::test::runCli(arguments).status, 0);
        const std::string described = qz::test::runCli({"describe", folder.path() + "out.mid"}).out;
        if (c.tempo != nullptr) {
            EXPECT_NE(described.find(std::string("event 0 001:01:000 ") + c.tempo + " usec/beat\n"),
                      std::string::npos)
                << described;
        } else {
            EXPECT_EQ(described.find("Tempo ="), std::string::npos) << described;
        }
        EXPECT_NE(described.find(std::string("Note ON:") + c.key), std::string::npos) << described;
    }
}

TEST(Cli, RolesChooseWhatTheBoxPlays) {
    // A serenade of three tracks: classification plays it whole with the conductor track as its
    // melody; the flute (track 1) carries the tune.
    const std::string file = corpus("dmp-standchen.mid");
    const CliRun automatic = cli("arrange " + file);
    EXPECT_EQ(automatic.out.rfind("roles bass=0 melody=0 busiest=0\n", 0), 0u);
    const CliRun chosen = cli("arrange " + file + " --roles 1=melody,2=off --size 0");
    ASSERT_EQ(chosen.status, 0);
    EXPECT_EQ(chosen.out.rfind("roles bass=0 melody=1 busiest=0\n"
                               "channelRoles 2 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1\n",
                               0),
              0u)
        << chosen.out.substr(0, 200);
    EXPECT_NE(chosen.out.find("\ntrack 1 role=2 "), std::string::npos);
    EXPECT_NE(chosen.out.find("\ntrack 2 role=0 "), std::string::npos);
    std::istringstream notes(chosen.out);
    std::set<std::string> sources;
    for (std::string line; std::getline(notes, line);) {
        if (line.rfind("note ", 0) == 0)
            sources.insert(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(sources, (std::set<std::string>{"1", "3"}));  // a small song plays whole but track 2

    // Wrong roles are wrong usage for every command that takes them, and nothing is written.
    const std::string out = shellQuoted(temporary("qz-roles.out"));
    // Out-of-range roles, malformed role lists and out-of-range --transpose, --speed and
    // --mm-per-beat values must each be wrong usage (status 2) for every command tried.
    for (const std::string& wrong :
         {"arrange " + file + " --roles 4=melody", "arrange " + file + " --roles 1=lead",
          "arrange " + file + " --roles 1", "arrange " + file + " --roles x=bass",
          "arrange " + file + " --roles 1=melody,", "arrange " + file + " --roles=-1=off",
          "export " + file + " -o " + out + " --roles 4=off",
          "render " + file + " -o " + out + " --roles 7=bass",
          "strip " + file + " --box 20 -o " + out + " --roles 4=other",
          "play " + file + " --roles 4=melody --device 99",
          "export " + file + " -o " + out + " --transpose 13",
          "render " + file + " -o " + out + " --speed 201", "play " + file + " --mm-per-beat 8"}) {
        const CliRun run = cli(wrong);
        EXPECT_EQ(run.status, 2) << wrong;
        EXPECT_EQ(run.out, "") << wrong;
    }
    // None of the wrong runs may have created the output file.
    EXPECT_FALSE(std::filesystem::exists(temporary("qz-roles.out")));
}

TEST(Cli, StripSpeedChangesOnlyTheCrank) {
    const std::string file = corpus("mma-twinkle.mid");
    const CliRun normal = cli("strip " + file + " --box 20 --mm-per-beat 10 -o -");
    const CliRun faster = cli("strip " + file + " --box 20 --mm-per-beat 10 --speed 200 -o -");
    EXPECT_EQ(normal.status, 0);
    // The strip's CSV listing does not depend on --speed; only the crank value does.
    EXPECT_EQ(faster.out, normal.out);  // the CSV listing
    const auto crank = [&](const std::string& speed) {
        const qz::test::CliResult run =
            qz::test::runCli({"strip", std::string(QZ_CORPUS_DIR) + "/mma-twinkle.mid", "--box",
                              "20", "--mm-per-beat", "10", "--speed", speed});
        const std::size_t at = run.out.find("crank ");
        // The 6 skips "crank " so that stod parses the number after it.
        return std::stod(run.out.substr(at + 6));
    };
    // Doubling the speed should double the crank value, within 0.11 to allow for rounding in the
    // printed numbers.
    EXPECT_NEAR(crank("200"), 2 * crank("100"), 0.11);
}

TEST(Cli, DevicesStartWithTheDefaultRouting) {
    const CliRun run = cli("devices");
    EXPECT_EQ(run.status, 0);
    // The first device line is numbered -1, the default routing, and a line for output 0 follows
    // it.
    EXPECT_EQ(run.out.rfind("-1 ", 0), 0u);
    EXPECT_NE(run.out.find("\n0 "), std::string::npos);
}

TEST(Cli, RenderWritesAStereoSixteenBitWave) {
    const std::string out = temporary("qz-cli-render.wav");
    std::filesystem::remove(out);
    const CliRun run =
        cli("render " + fixture("tiny.mid") + " -o " + shellQuoted(out) + " --rate 22050");
    ASSERT_EQ(run.status, 0) << run.out;
    std::ifstream wav(out, std::ios::binary);
    std::array<unsigned char, 44> header{};
    wav.read(reinterpret_cast<char*>(header.data()), header.size());
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
    // Offsets follow the 44-byte WAV header: the low byte of the channel count at 22, the
    // little-endian sample rate at 24 (three bytes are enough for 22050), and bits per sample at
    // 34.
    EXPECT_EQ(header[22], 2);                                               // channels
    EXPECT_EQ(header[24] | (header[25] << 8) | (header[26] << 16), 22050);  // sample rate
    EXPECT_EQ(header[34], 16);                                              // bits per sample
    // At least the two seconds of decay after the last note.
    EXPECT_GT(std::filesystem::file_size(out), 44u + 2u * 22050u * 4u);
}

TEST(Cli, ListPrintsTheQueueALoadListGives) {
    const qz::test::TempFolder folder;
    using namespace std::string_literals;
    // The `s` literal keeps the embedded NUL in the string. The list mixes CRLF, bare CR and LF
    // line ends, a header line, a non-MIDI name and repeats. The expected queue drops the header,
    // readme.txt and the second of two adjacent C:\a.mid lines, keeps the later repeat, and holds
    // nothing from the NUL onward.
    const std::string list = folder.file(
        "old.TO2",
        "[TMidi]\r\nC:\\a.mid\r\nC:\\a.mid\r\nreadme.txt\r\nC:\\b.MID\rsong.midi\nC:\\a.mid\n\0c.mid\n"s);
    const CliRun run = cli("list " + shellQuoted(list));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "C:\\a.mid\nC:\\b.MID\nsong.midi\nC:\\a.mid\n");
    // An empty list prints nothing and is not an error.
    EXPECT_EQ(cli("list " + shellQuoted(folder.file("empty.qzl"))).out, "");

    const CliRun missing = cli("list " + shellQuoted(folder.path() + "missing.qzl"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "error Cannot open file \"" + folder.path() +
                               "missing.qzl\". No such file or directory.\n");
    EXPECT_EQ(cli("list").status, 2);
}

TEST(Cli, ScanPrintsWhatOneDropAddsAndTheLastPathsCount) {
    const qz::test::TempFolder folder;
    folder.file("album/x.mid");
    folder.file("album/y.MID");
    folder.file("album/z.txt");
    folder.file("album/k.Kar");
    folder.file("album/more.mid/w.mid");
    const std::string text = folder.file("notes.txt");
    const std::string album = folder.path() + "album";
    const CliRun run = cli("scan " + shellQuoted(album));
    EXPECT_EQ(run.status, 0);
    // Output is sorted; k.Kar and y.MID count despite their case, z.txt is left out, and the
    // directory more.mid is searched rather than taken as a file.
    EXPECT_EQ(run.out, album + "/k.Kar\n" + album + "/more.mid/w.mid\n" + album + "/x.mid\n" +
                           album + "/y.MID\ncount 4\n");
    // A file named by itself is taken whatever its extension.
    EXPECT_EQ(cli("scan " + shellQuoted(album + "/x.mid") + " " + shellQuoted(text)).out,
              album + "/x.mid\n" + text + "\ncount 1\n");
    // A path that does not exist adds nothing but still prints a count.
    EXPECT_EQ(cli("scan " + shellQuoted(folder.path() + "gone")).out, "count 0\n");
    EXPECT_EQ(cli("scan").status, 2);
}

/// The servers' settings that ctest's fixture wrote, as "KEY=value KEY=value" for a command line.
std::string serverEnvironment() {
    std::string environment;
    for (const std::string& setting : qz::test::serverEnvironment())
        environment += shellQuoted(setting) + " ";
    // With no settings the prefix is empty, so `cli()` runs the tool under the test's own
    // environment.
    return environment.empty() ? "" : "env " + environment;
}

TEST(Cli, PlayOncePlaysOnePassThroughTheBuiltInSynthesizer) {
    const std::string environment = serverEnvironment();
    if (environment.find("PULSE_SERVER=") == std::string::npos) {
        GTEST_SKIP() << "no PulseAudio test server: run through ctest, which starts it";
    }
    const CliRun run = cli("play " + fixture("tiny.mid") + " --once", environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "pass 1\nstopped end of song\n");
}

/// The PulseAudio test server's settings for a run of the tool; empty when there is none.
std::vector<std::string> pulseEnvironment() {
    const std::vector<std::string> settings = qz::test::serverEnvironment();
    const bool pulse = std::any_of(settings.begin(), settings.end(), [](const std::string& s) {
        return s.rfind("PULSE_SERVER=", 0) == 0;
    });
    // All the settings are passed on, but only when one of them names a PulseAudio server;
    // otherwise the empty result makes the callers skip.
    return pulse ? settings : std::vector<std::string>{};
}

TEST(Cli, ASignalStopsPlayAsCtrlCDoes) {
    const std::vector<std::string> environment = pulseEnvironment();
    if (environment.empty())
        GTEST_SKIP() << "no PulseAudio test server: run through ctest, which starts it";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        qz::test::CliProcess play({"play", qz::test::cliFixture("tiny.mid"), "--battery"},
                                  {.standardOutput = "", .environment = environment});
        // Once the song has come round again it is surely playing.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The output file is polled every 20 ms, for at most 60 s.
        while (play.out().find("pass 2\n") == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(play.out().find("pass 2\n"), std::string::npos) << play.out() << play.err();
        play.signal(signal);
        // `wait()` returns -N for a death by signal, so 128 + N means the tool caught the signal,
        // stopped and then exited by itself with the shell's code for that signal.
        EXPECT_EQ(play.wait(), 128 + signal) << play.err();
        const std::string out = play.out();
        // The search for '\n' starts before the final newline, so the substring is just the last
        // line; for "pass 2\nstopped interrupted\n" it is "stopped interrupted\n".
        EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "stopped interrupted\n") << out;
    }
}

TEST(Cli, ATerminationStopsTheJukeboxAsCtrlCDoes) {
    const std::vector<std::string> environment = pulseEnvironment();
    if (environment.empty())
        GTEST_SKIP() << "no PulseAudio test server: run through ctest, which starts it";
    qz::test::CliProcess jukebox(
        {"jukebox", QZ_CORPUS_DIR "/mma-twinkle.mid", qz::test::cliFixture("tiny.mid")},
        {.standardOutput = "", .environment = environment});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (jukebox.out().find("song ") == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Once a "song " line has appeared, the jukebox has started its queue and the SIGTERM lands
    // during playback.
    ASSERT_NE(jukebox.out().find("song "), std::string::npos) << jukebox.out() << jukebox.err();
    jukebox.signal(SIGTERM);
    EXPECT_EQ(jukebox.wait(), 128 + SIGTERM) << jukebox.err();
    const std::string out = jukebox.out();
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "stopped interrupted\n") << out;
}

TEST(Cli, PlayingAnEmptyArrangementIsAWarningOnly) {
    const std::vector<std::string> environment = pulseEnvironment();
    if (environment.empty())
        GTEST_SKIP() << "no PulseAudio test server: run through ctest, which starts it";
    const qz::test::TempFolder folder;
    // Two drum notes on channel 10, which only the largest box plays.
    const qz::test::Bytes drums = qz::test::smf(0, 96, {"00 99 24 64 60 89 24 40 00 FF 2F 00"});
    std::ofstream(folder.path() + "drums.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(drums.data()),
               static_cast<std::streamsize>(drums.size()));
    const qz::test::CliResult run = qz::test::runCli(
        {"play", folder.path() + "drums.mid"}, {.standardOutput = "", .environment = environment});
    // An arrangement without notes still plays one pass and exits with 0; the problem only shows
    // as a warning on standard error.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "pass 1\nstopped end of song\n");
    EXPECT_NE(run.err.find("warning: the music box arrangement of " + folder.path() + "drums.mid" +
                           " at size 2 has no notes"),
              std::string::npos)
        << run.err;
}

TEST(Cli, JukeboxPlaysTheQueueSongAfterSongThroughTheBuiltInSynthesizer) {
    const std::string environment = serverEnvironment();
    if (environment.find("PULSE_SERVER=") == std::string::npos) {
        GTEST_SKIP() << "no PulseAudio test server: run through ctest, which starts it";
    }
    const qz::test::TempFolder folder;
    std::ifstream tiny(std::string(QZ_CLI_FIXTURES) + "/tiny.mid", std::ios::binary);
    const std::string second = folder.file(
        "second.mid", {std::istreambuf_iterator<char>(tiny), std::istreambuf_iterator<char>()});
    // The queue has a copy of tiny.mid and a missing file, in CRLF lines. The missing file prints
    // an error line and the queue goes on to its end with status 0.
    const std::string list =
        folder.file("queue.qzl", second + "\r\n" + folder.path() + "missing.mid\r\n");

    const CliRun run = cli("jukebox " + fixture("tiny.mid") + " " + shellQuoted(list), environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "song " + std::string(QZ_CLI_FIXTURES) + "/tiny.mid\nsong " + second +
                           "\nerror Cannot open file \"" + folder.path() +
                           "missing.mid\". No such file or directory.\nstopped end of queue\n");

    const CliRun nothing =
        cli("jukebox " + shellQuoted(folder.path() + "missing.mid"), environment);
    // When no song at all could be played, the jukebox still reports the end of the queue but
    // exits with 1.
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.out.substr(nothing.out.find("stopped")), "stopped end of queue\n");
    EXPECT_EQ(cli("jukebox --size 2").status, 2);
}

}  // namespace
