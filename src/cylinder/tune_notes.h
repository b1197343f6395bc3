// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The notes of a song as a comb plays them: what the arrangement keeps, each with its part in the
// tune, and the two choices that bring a tune onto a comb: the transposition that lands the most
// of it on the comb's keys, and the fold of a key onto the comb key of its pitch class. Each rule
// is one small function, so that every comb (a drum's, a strip's) can follow the same one.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "arrange/track_roles.h"
#include "song/song.h"

namespace qz {

/// A note's part in the tune.
enum class TuneRole : std::uint8_t {
    Melody,  // placed first and weighed double when transposing
    Bass,
    Other,
};
/// "melody", "bass" or "other".
const char* tuneRoleName(TuneRole role);

/// A sounding note of an arranged play list.
struct TuneNote {
    std::int32_t tick = 0;
    std::int32_t duration = 0;     // ticks
    std::int32_t sourceTrack = 0;  // -1 for a note the arrangement made
    std::int32_t listIndex = 0;    // its place in the play list, which breaks ties
    std::uint8_t key = 0;          // as arranged
    std::uint8_t channel = 0;      // 0-15
    std::uint8_t velocity = 0;
    TuneRole role = TuneRole::Other;
};

/// The sounding notes of the play list in list order, with their roles: melody when the note
/// comes from the melody track and that track's role is Melody; when it is not (a small song),
/// the top line is the melody (see `markTopLine`); bass when it comes from the bass track whose
/// role is Bass; any other note is other.
std::vector<TuneNote> tuneNotesOf(const midiSong& song, const midiTrack& playList,
                                  const SongRoles& roles);

/// Makes the song's top line melody: every note off the drum channel that no other such note
/// starting at its tick outsounds (several notes of that top key are all melody). Drum notes
/// are never melody and do not count.
void markTopLine(std::vector<TuneNote>& notes);

/// The comb's keys as a set, for scoring transpositions.
using CombKeySet = std::array<bool, 128>;
CombKeySet combKeySet(std::span<const int> keys);

/// What the notes of each key weigh when transposing: 2 for a melody note, 1 for any other.
using KeyWeights = std::array<std::int64_t, 128>;
KeyWeights keyWeights(std::span<const TuneNote> notes);

/// The sum of the weights of the notes whose key + t is a comb key.
std::int64_t transpositionScore(const KeyWeights& weights, const CombKeySet& comb, int t);

/// The t from -largest to largest with the highest score; a tie goes to the smaller |t|, then to
/// t above 0.
int bestTransposition(std::span<const TuneNote> notes, const CombKeySet& comb, int largest);

/// The comb key of k's pitch class nearest to k (the higher of two as near); none when the comb
/// has no key of that pitch class. `ascendingKeys` holds each comb key once.
std::optional<int> foldOntoComb(int k, std::span<const int> ascendingKeys);

}  // namespace qz
