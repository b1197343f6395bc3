#include "cli/play_support.h"

#include "cli/cli_options.h"

namespace qz::cli {

PlayOptions playOptions(const Args& args) {
    if (args.value("--spring") && args.flag("--battery"))
        throw UsageError{"--spring and --battery exclude each other"};
    PlayOptions options;
    options.arrangement = arrangementOptions(sizeOption(args), args);
    options.springPosition = args.integer("--spring", 2, 0, 4);
    options.plutoniumBattery = args.flag("--battery");
    options.vigor = args.flag("--vigor");
    return options;
}

void printMessages(QueuedMessages& messages, std::ostream& out) {
    for (const std::string& text : messages.take()) out << "message " << text << '\n';
}

}  // namespace qz::cli
