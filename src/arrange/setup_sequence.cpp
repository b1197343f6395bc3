// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrange/setup_sequence.h"

#include "arrange/arrangement_options.h"
#include "arrange/track_roles.h"
#include "song/events.h"

namespace qz {

int setupProgram(int channel, std::int32_t channelRole, int size) {
    // The drum channel always gets program 0, whatever its role and the size.
    if (channel == kDrumChannel)
        return 0;
    const auto role = static_cast<TrackRole>(channelRole);
    // Only Large and Monster give the three role programs. A Bass channel at Little or NotLittle
    // gets 10.
    if (size > kNotLittle) {
        if (role == TrackRole::Bass)
            return 111;  // Shanai
        if (role == TrackRole::Busiest)
            return 76;  // Blown Bottle
        if (role == TrackRole::Melody)
            return 110;  // Fiddle
    }
    // Reached at Monster only by channels without one of the three roles.
    if (size > kLarge)
        return 112;  // Tinkle Bell
    return 10;       // Music Box
}

int reverbChorusDepth(int size) {
    // Indexed by size: Micro and Tiny get no reverb or chorus, and each larger size gets more.
    static constexpr std::array<int, 6> kDepth{0, 0, 20, 30, 40, 64};
    if (size < 0 || size > kMonster)
        return 40;
    return kDepth[static_cast<std::size_t>(size)];
}

std::array<std::unique_ptr<anyEvent>, 3> channelSetup(int channel, std::int32_t channelRole,
                                                      int size) {
    // Each channel has its own span of ten ticks, so no two channels share a tick. Channel 15 uses
    // ticks 150, 155 and 158, and in every channel the program change comes before both sends.
    const std::int32_t tick = 10 * channel;
    const int depth = reverbChorusDepth(size);
    auto program = std::make_unique<ProgramChangeEvent>(tick, channel);
    program->setProgram(setupProgram(channel, channelRole, size));
    auto reverb = std::make_unique<ControlChangeEvent>(tick + 5, channel);
    reverb->setController(91);
    reverb->setValue(depth);
    auto chorus = std::make_unique<ControlChangeEvent>(tick + 8, channel);
    chorus->setController(93);
    chorus->setValue(depth);
    return {std::move(program), std::move(reverb), std::move(chorus)};
}

void buildSetup(midiTrack& playList, const std::array<std::int32_t, 16>& channelRoles, int size) {
    for (int i = 0; i < 16; ++i) {
        // Every channel gets its set-up here, including one with role -1, which falls through to
        // the size's default program.
        for (auto& e : channelSetup(i, channelRoles[static_cast<std::size_t>(i)], size))
            playList.add(e.release());
    }
}

}  // namespace qz
