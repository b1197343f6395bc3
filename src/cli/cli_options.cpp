// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_options.h"

#include <sstream>
#include <string>

namespace qz::cli {

// The size's folding limits are defaults that --low and --high replace when given. The role
// choices are parsed again from the arguments for each call.
ArrangementOptions arrangementOptions(int size, const Args& args) {
    ArrangementOptions options;
    options.size = size;
    const FoldingLimits limits = *foldingLimitsFor(size);
    options.lowLimit = args.value("--low").value_or(limits.low);
    options.highLimit = args.value("--high").value_or(limits.high);
    options.reduceTrack = args.flag("--reduce");
    options.roleChoices = roleChoicesOption(args);
    return options;
}

// With no --roles, the choices are empty. Each pair splits at its first '=', and the role is
// checked before the track number. For example, "2=melody,0=off" gives {2, melody}, {0, off}.
// Repeated tracks are kept in order.
RoleChoices roleChoicesOption(const Args& args) {
    const auto text = args.value("--roles");
    if (!text)
        return {};
    const UsageError malformed{
        "--roles: expected TRACK=ROLE pairs separated by commas, ROLE one of melody, bass, "
        "busiest, other, off"};
    // getline drops a trailing empty item, so "1=bass," would otherwise pass.
    if (text->empty() || text->back() == ',')
        throw malformed;
    RoleChoices choices;
    std::istringstream in(*text);
    std::string pair;
    while (std::getline(in, pair, ',')) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
            throw malformed;
        const std::optional<ChosenRole> role = chosenRoleNamed(pair.substr(equals + 1));
        if (!role)
            throw malformed;
        const int track = parseInteger(pair.substr(0, equals), 0, 65535, "--roles: TRACK");
        choices.push_back({track, *role});
    }
    return choices;
}

void checkRoleChoices(const RoleChoices& choices, int trackCount) {
    for (const RoleChoice& c : choices) {
        if (c.track >= trackCount) {
            // With four tracks, a choice of track 4 reports "its tracks are 0 to 3".
            throw UsageError{"--roles: the song has no track " + std::to_string(c.track) +
                             " (its tracks are 0 to " + std::to_string(trackCount - 1) + ")"};
        }
    }
}

void addPerformanceOptions(ArrangementOptions& options, const Args& args) {
    // With a paper-strip box or a comb, --transpose is the strip's or the drum's.
    if (const auto t = args.value("--transpose"); t && !args.value("--box") && !args.value("--comb")) {
        // The leading '+' is removed because parseInteger rejects it: "+5" becomes 5 and "-5"
        // stays -5.
        const std::string shift = t->starts_with("+") ? t->substr(1) : *t;
        options.transpose =
            parseInteger(shift, -kLargestBoxTranspose, kLargestBoxTranspose, "--transpose");
    }
    // --speed falls back to kNormalSpeed when absent and must lie from kSlowestSpeed to
    // kFastestSpeed.
    options.speedPercent = args.integer("--speed", kNormalSpeed, kSlowestSpeed, kFastestSpeed);
}

int sizeOption(const Args& args) {
    return args.integer("--size", kLittle, kMicro, kMonster);
}

}  // namespace qz::cli
