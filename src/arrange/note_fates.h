// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the arrangement did with each note of the song, for a window that shows the arranged song
// beside what was left out. Filled only when asked for, so that a plain Play pays nothing for it.

#include <cstdint>
#include <vector>

namespace qz {

/// What became of a note of the song in the arrangement.
enum class NoteFate : std::uint8_t {
    Kept,            // plays at its own key
    Folded,          // plays, moved by octaves into the comb's range (or re-struck by a bend)
    DroppedByTrack,  // its track is not arranged at this size (role, drums, excluded program)
    DroppedByChord,  // thinned out of a chord too thick for the comb, or doubling its base's key
};
/// "kept", "folded", "dropped: track not arranged" or "dropped: chord thinned".
const char* fateName(NoteFate fate);
inline bool isDropped(NoteFate fate) {
    return fate == NoteFate::DroppedByTrack || fate == NoteFate::DroppedByChord;
}

/// One note of the song with its fate. Ticks count from the song's first note, as the play list's.
struct FatedNote {
    std::int32_t tick = 0;
    std::int32_t duration = 0;
    std::int32_t serial = 0;  // the event's creation serial: which play-list note it is
    std::int16_t track = -1;  // index in the song's tracks; -1 for a note a bend generated
    std::uint8_t key = 0;     // as it plays; a dropped note's own key
    std::uint8_t ownKey = 0;  // as the song has it
    std::uint8_t channel = 0;
    NoteFate fate = NoteFate::Kept;
};

/// Every note the arrangement saw, in no particular order.
struct ArrangementReport {
    std::vector<FatedNote> notes;
};

}  // namespace qz
