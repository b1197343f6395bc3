// qazmir-cli: the player's core without windows, for scripts, headless machines and checks.

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: qazmir-cli COMMAND ...\n"
    "  describe FILE\n"
    "  write FILE -o OUT\n"
    "  arrange FILE [--size S[,S...]] [--reduce] [--low L] [--high H]\n"
    "  export FILE -o OUT [--size S] [--reduce] [--tempo]\n"
    "  play FILE [--size S] [--reduce] [--device ID] [--once] [--spring P | --battery] [--vigor]\n"
    "  render FILE -o OUT.wav [--size S] [--reduce] [--soundfont PATH] [--rate HZ]\n"
    "  devices\n";

int run(const std::string& command, const std::vector<std::string>& words) {
    using namespace qz::cli;
    if (command == "describe") return describeCommand(Args(words, {}, {}), std::cout);
    if (command == "write") return writeCommand(Args(words, {}, {"-o"}), std::cout);
    if (command == "arrange") {
        return arrangeCommand(Args(words, {"--reduce"}, {"--size", "--low", "--high"}), std::cout);
    }
    if (command == "export") {
        return exportCommand(Args(words, {"--reduce", "--tempo"}, {"-o", "--size"}), std::cout);
    }
    if (command == "play") {
        return playCommand(Args(words, {"--reduce", "--once", "--battery", "--vigor"}, {"--size", "--device", "--spring"}),
                           std::cout);
    }
    if (command == "render") {
        return renderCommand(Args(words, {"--reduce"}, {"-o", "--size", "--soundfont", "--rate"}), std::cout);
    }
    if (command == "devices") {
        if (!words.empty()) throw UsageError{"devices takes no arguments"};
        return devicesCommand(Args(words, {}, {}), std::cout);
    }
    throw UsageError{"unknown command " + command};
}

/// 0 when everything printed reached standard output; otherwise says so on standard error and
/// gives 1, so that a script never takes a lost output (a full disk) for a success.
int standardOutputStatus() {
    std::cout.flush();
    if (std::cout)
        return 0;
    std::cerr << "qazmir-cli: cannot write to standard output\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        const int status = run(argv[1], std::vector<std::string>(argv + 2, argv + argc));
        const int outputStatus = standardOutputStatus();
        return status != 0 ? status : outputStatus;
    } catch (const qz::cli::UsageError& e) {
        std::cerr << "qazmir-cli: " << e.reason << "\n" << kUsage;
        return 2;
    }
}
