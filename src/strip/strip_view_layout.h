// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arranged song as a strip view and the box's cylinder show it: every note on a lane of its
// key, in play-list ticks, with what became of it. For the cylinder sizes a lane is a key the
// arrangement plays (the cylinder unrolled); for a paper-strip mechanism a lane is a line of its
// strip. Notes left out stay in the picture at their own pitch, between the lanes where their key
// has none. Plain data for the window thread; built once per arrangement.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arrange/note_fates.h"
#include "strip/strip_fit.h"

namespace qz {

/// What the views tell apart, each by its own colour.
enum class ShownFate : std::uint8_t {
    Kept,     // plays as the song has it
    Folded,   // plays, moved by octaves
    Moved,    // plays on another line of the strip than its own
    Dropped,  // left out: by the arrangement or by the strip's fit
};
inline constexpr int kShownFates = 4;
/// "kept", "folded", "moved" or "dropped".
const char* shownFateName(ShownFate fate);

struct ShownNote {
    std::int32_t tick = 0;  // play-list ticks
    std::int32_t duration = 0;
    double lane = 0;          // lane position, whole for a note on a lane
    std::int16_t track = -1;  // song track index; -1 for a generated note
    std::uint8_t key = 0;     // the key it sounds at (or would have)
    std::uint8_t ownKey = 0;  // the key the song gives it
    ShownFate fate = ShownFate::Kept;
    /// Why, in a few words: "octave fold", "track not arranged", "chord thinned", "merged", ...
    const char* detail = "";
};

struct StripViewLayout {
    /// The keys of the lanes, lowest first, strictly ascending.
    std::vector<int> laneKeys;
    /// Every note, by tick.
    std::vector<ShownNote> notes;
    std::int32_t endTick = 0;  // past the last note's start
    /// The lane positions the notes reach, the lanes included: what the view must show.
    double lowestLane = 0;
    double highestLane = 0;
    bool paperStrip = false;

    int lanes() const { return static_cast<int>(laneKeys.size()); }
    /// The lane of `key`, or a place between the lanes of its neighbours; past the outer lanes,
    /// as far as the lanes' mean spacing puts it.
    double lanePosition(int key) const;
    /// The notes whose tick lies in [from, to], as an index range into `notes`.
    std::pair<std::size_t, std::size_t> between(double from, double to) const;
    /// The note whose place is nearest (tick, lane) within the slacks; placed notes before dropped
    /// ones at the same distance. Null when none is that close.
    const ShownNote* noteNear(double tick, double lane, double tickSlack, double laneSlack) const;
    /// How many notes show each fate.
    std::vector<std::int64_t> countByFate() const;
};

/// The cylinder unrolled: one lane per key the arrangement plays.
StripViewLayout cylinderLayout(const ArrangementReport& report);

/// A paper strip: the mechanism's lines, its placed holes, what its fit dropped and what the
/// arrangement left out before it. `serials` names, for each fitted note (by its `listIndex`),
/// the arranged note it came from.
StripViewLayout paperStripLayout(const StripFit& fit, const std::vector<std::int32_t>& serials,
                                 const ArrangementReport& report);

/// An arrangement as the views show it: its paper strip when it was fitted to one, else the
/// cylinder unrolled.
StripViewLayout arrangementLayout(const ArrangementReport& report,
                                  const std::optional<StripFit>& fit,
                                  const std::vector<std::int32_t>& serials);

}  // namespace qz
