// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/group_clock.h"

#include "song/song.h"
#include "song/track.h"

namespace qz {

// Derives the division a list plays at and the microseconds per tick. It anchors the group clock
// so that due times count from the last tempo change instead of adding up per group.
std::uint16_t playDivision(const midiTrack& list) {
    const std::uint16_t division = list.song != nullptr ? list.song->division : 480;
    return division == 0 ? 480 : division;
}

std::int64_t microsecondsPerTick(std::int32_t tempo, std::uint16_t division) {
    // Integer division truncates, e.g. tempo 500000 at division 480 gives 1041, not 1041.67.
    return tempo / division;
}

void GroupClock::anchor(std::int32_t tick, std::int64_t dueMicros, std::int32_t tempo,
                        std::uint16_t division) {
    anchorTick_ = tick;
    anchorDue_ = dueMicros;
    tempo_ = tempo;
    perTick_ = microsecondsPerTick(tempo, division);
}

}  // namespace qz
