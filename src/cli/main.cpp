// SPDX-License-Identifier: GPL-3.0-or-later
// qazmir-cli: the player's core without windows, for scripts, headless machines and checks.

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "cli/commands.h"

namespace {

using qz::cli::Args;

/// A command: its name, its arguments as the usage text shows them, the options it knows and
/// what runs it. A new command is one more entry of `commands`.
struct Command {
    // Matched exactly against argv[1] in run.
    std::string_view name;
    std::string_view synopsis;
    std::vector<std::string> flags;         // options on their own
    std::vector<std::string> valueOptions;  // options followed by a value
    // Called with the parsed words and standard output; its return is the command's exit status.
    int (*run)(const Args& args, std::ostream& out);
};

// Built once, on the first call; the order of the entries is the order of the usage text and of
// the name search in run.
const std::vector<Command>& commands() {
    using namespace qz::cli;
    // A synopsis may hold a line break and indent, so a long one continues under the first line in
    // the usage text.
    static const std::vector<Command> all{
        {"describe", "FILE", {}, {}, describeCommand},
        {"write", "FILE -o OUT", {}, {"-o"}, writeCommand},
        {"arrange",
         "FILE [--size S[,S...]] [--reduce] [--low L] [--high H] [--roles T=ROLE[,T=ROLE...]]",
         {"--reduce"},
         {"--size", "--low", "--high", "--roles"},
         arrangeCommand},
        {"export",
         "FILE -o OUT [--size S] [--reduce] [--tempo] [--roles T=ROLE[,...]] [--transpose N]\n"
         "       [--speed PERCENT]",
         {"--reduce", "--tempo"},
         {"-o", "--size", "--roles", "--transpose", "--speed"},
         exportCommand},
        {"play",
         "FILE [--size S] [--reduce] [--device ID] [--once] [--spring P | --battery] [--vigor]\n"
         "       [--roles T=ROLE[,...]] [--transpose N] [--speed PERCENT] [--from SECONDS]\n"
         "       [--loop A-B] [--box NAME [--transpose auto|N] [--mm-per-beat auto|X]]\n"
         "       [--comb NAME [--transpose auto|N] [--turn SECONDS]]",
         {"--reduce", "--once", "--battery", "--vigor"},
         {"--size", "--device", "--spring", "--box", "--transpose", "--mm-per-beat", "--comb",
          "--turn", "--roles", "--speed", "--from", "--loop"},
         playCommand},
        {"render",
         "FILE -o OUT.wav [--size S] [--reduce] [--soundfont PATH] [--rate HZ]\n"
         "       [--roles T=ROLE[,...]] [--transpose N] [--speed PERCENT]\n"
         "       [--box NAME [--transpose auto|N] [--mm-per-beat auto|X]]\n"
         "       [--comb NAME [--transpose auto|N] [--turn SECONDS]]",
         {"--reduce"},
         {"-o", "--size", "--soundfont", "--rate", "--box", "--transpose", "--mm-per-beat",
          "--comb", "--turn", "--roles", "--speed"},
         renderCommand},
        {"devices", "", {}, {}, devicesCommand},
        {"list", "FILE", {}, {}, listCommand},
        {"scan", "PATH...", {}, {}, scanCommand},
        {"jukebox",
         "ITEM... [--size S] [--reduce] [--device ID] [--spring P | --battery] [--vigor]",
         {"--reduce", "--battery", "--vigor"},
         {"--size", "--device", "--spring"},
         jukeboxCommand},
        {"boxes", "", {}, {}, boxesCommand},
        {"strip",
         "FILE --box NAME [-o OUT] [--size S] [--reduce] [--transpose auto|N]\n"
         "       [--mm-per-beat auto|X] [--paper A4|A3|Letter] [--bed WxH] [--roles T=ROLE[,...]]\n"
         "       [--speed PERCENT]",
         {"--reduce"},
         {"-o", "--box", "--size", "--transpose", "--mm-per-beat", "--paper", "--bed", "--roles",
          "--speed"},
         stripCommand},
        {"combs", "", {}, {}, combsCommand},
        {"cylinder",
         "FILE --comb NAME -o OUT [--size S] [--reduce] [--transpose auto|N]\n"
         "       [--turn SECONDS] [--roles T=ROLE[,...]]",
         {"--reduce"},
         {"-o", "--comb", "--size", "--transpose", "--turn", "--roles"},
         cylinderCommand},
    };
    return all;
}

// Made from the table, so a new command appears without more code; a command with an empty
// synopsis gets no trailing space.
std::string usage() {
    std::string text = "usage: qazmir-cli COMMAND [ARGUMENTS]\n";
    for (const Command& c : commands()) {
        text += "  ";
        text += c.name;
        if (!c.synopsis.empty()) {
            text += ' ';
            text += c.synopsis;
        }
        text += '\n';
    }
    text +=
        "  help | --help | -h      this text\n"
        "  --version               the version\n"
        "Sizes S: 0 Micro, 1 Tiny, 2 Little (default), 3 Not Little, 4 Large, 5 Monster. Spring\n"
        "positions P: 0 (runs down in 64 s) to 4 (640 s), 2 by default. OUT \"-\" is standard\n"
        "output. NAME: a paper-strip box that qazmir-cli boxes lists (for --comb, a comb\n"
        "that qazmir-cli combs lists), or a profile's path. OUT of strip: .csv, .svg, .pdf,\n"
        "-cut.svg, .dxf or .mid picks what is written; of cylinder: .stl, .3mf, .scad, .csv or\n"
        ".mid. ROLE: melody, bass, busiest, other or off (T counts the tracks from 0).\n"
        "--transpose N: -12 to 12 semitones; --speed: 25 to 200 per cent of the song's tempo.\n"
        "-- ends the options; --name=value is --name value. The manual page qazmir-cli(1)\n"
        "explains every command and option.\n";
    return text;
}

/// Whether the words before "--" ask for help.
bool asksForHelp(const std::vector<std::string>& words) {
    // Words after "--" are not options, so in "describe -- -h" the -h is left to the command
    // instead of asking for help.
    const auto end = std::find(words.begin(), words.end(), "--");
    return std::any_of(words.begin(), end,
                       [](const std::string& w) { return w == "--help" || w == "-h"; });
}

// Help wins over everything, even a known command: "describe song.mid --help" prints the usage and
// returns 0 without reading the file. An unknown name throws UsageError, which main turns into
// status 2.
int run(const std::string& name, const std::vector<std::string>& words) {
    if (name == "help" || name == "--help" || name == "-h" || asksForHelp(words)) {
        std::cout << usage();
        return 0;
    }
    if (name == "--version") {
        std::cout << "qazmir-cli " << qz::app::programVersion() << '\n';
        return 0;
    }
    for (const Command& c : commands()) {
        if (c.name == name)
            return c.run(Args(words, c.flags, c.valueOptions), std::cout);
    }
    throw qz::cli::UsageError{"unknown command " + name};
}

/// 0 when everything printed reached standard output; otherwise says so on standard error and
/// gives 1, so that a script never takes a lost output (a full disk) for a success.
int standardOutputStatus() {
    // Flushing first makes a write error of buffered text show in the stream's state before it is
    // checked.
    std::cout.flush();
    if (std::cout)
        return 0;
    std::cerr << "qazmir-cli: cannot write to standard output\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // No command at all is wrong usage: the usage text goes to standard error with status 2.
    if (argc < 2) {
        std::cerr << usage();
        return 2;
    }
    try {
        // argv[1] names the command, and the words after it are its arguments.
        const int status = run(argv[1], std::vector<std::string>(argv + 2, argv + argc));
        const int outputStatus = standardOutputStatus();
        // A command's own failure wins; a lost output only turns a 0 into 1, so an error 1 stays 1
        // and a success on a full disk becomes 1.
        return status != 0 ? status : outputStatus;
    } catch (const qz::cli::UsageError& e) {
        // A UsageError from Args or any command ends here; the output check is skipped on this
        // path and the status is 2.
        std::cerr << "qazmir-cli: " << e.reason << "\n" << usage();
        return 2;
    }
}
