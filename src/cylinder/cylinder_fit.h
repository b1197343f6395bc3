// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fitting a song to a cylinder movement's comb: what Play would play (the arrangement with the
// whole keyboard as its range) is transposed into the comb's key, folded by octaves onto it, and
// set as pins around a drum that turns once in `turn` seconds. One turn holds the song's start at
// its base tempo; a seam of `recover` seconds before the first pin stays clear, so that the loop's
// end never strikes a tooth that its start is about to strike. A comb with two teeth of one note
// gives each pin to the tooth that has rested longest. Every note keeps its fate:
//
//   CylinderFit fit = fitCylinder(stripNotesOf(playList, roles), comb, division, tempo, {});
//   for (const PinNote& n : fit.notes) ...        // every note, in placing order
//
// Plain computation on the caller's thread; errors raise `StripError`.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arrange/arrangement_options.h"
#include "arrange/track_roles.h"
#include "cylinder/comb.h"
#include "strip/comb_keys.h"
#include "song/song.h"

namespace qz {

/// What became of a note.
enum class PinStatus : std::uint8_t {
    OnComb,    // a pin: its transposed key is a comb key
    Folded,    // a pin: moved by octaves to the comb key of its pitch class nearest to it
    OffComb,   // dropped: the comb has no key of its pitch class
    Merged,    // dropped: a tooth of its key holds a pin at the same time
    TooClose,  // dropped: every tooth of its key was struck less than `recover` before or after
    Beyond,    // dropped: it starts after the turn's end (the turn less the seam)
};
/// "on-comb", "folded", "off-comb", "merged", "too-close" or "beyond".
const char* pinStatusName(PinStatus status);
inline bool isPin(PinStatus status) {
    return status == PinStatus::OnComb || status == PinStatus::Folded;
}

/// A note and what became of it.
struct PinNote {
    StripNote note;
    /// The comb key it took; for a dropped note the key it would have taken (its transposed key
    /// when off the comb).
    std::int16_t key = 0;
    /// The tooth that strikes it (for a merged note the tooth that sounds already, for one too
    /// close or beyond the first tooth of its key); -1 off the comb.
    std::int16_t tooth = -1;
    PinStatus status = PinStatus::OnComb;
    double seconds = 0;  // from the first note at the base tempo
    double angle = 0;    // degrees: 360 * seconds / turn
};

struct PinCounts {
    std::int64_t notes = 0;
    std::array<std::int64_t, 6> byStatus{};  // indexed by PinStatus
    std::int64_t melodyNotes = 0;
    std::int64_t melodyPinned = 0;

    std::int64_t of(PinStatus s) const { return byStatus[static_cast<std::size_t>(s)]; }
    std::int64_t pins() const { return of(PinStatus::OnComb) + of(PinStatus::Folded); }
};

struct CylinderOptions {
    /// Semitones -36 to 36; none: the transposition that lands the most notes on the comb.
    std::optional<int> transpose;
    /// Seconds a turn takes, in place of the comb's own.
    std::optional<double> turn;

    bool operator==(const CylinderOptions&) const = default;
};

/// A song fitted to a comb.
struct CylinderFit {
    Comb comb;  // with the turn the fit used
    int transpose = 0;
    int division = 0;            // ticks per beat
    std::int32_t baseTempo = 0;  // microseconds per beat
    std::int32_t firstTick = 0;  // the first note's tick: angle 0
    /// Every note of the play list in placing order: melody, then bass, then other, each in time
    /// order (tick, transposed key, list order).
    std::vector<PinNote> notes;

    PinCounts counts() const;
    /// The last second of the turn a pin may start at: the turn less the seam.
    double lastSecond() const { return comb.turn - comb.recover; }
    /// The tick at which one turn ends and the drum starts again (past the song's end when the
    /// song is shorter; at least one past `firstTick`).
    std::int64_t turnEndTick() const;
};

/// The transpositions accepted, in semitones either way.
inline constexpr int kLargestCylinderTransposition = 36;

/// Raises `StripError` unless the song's division counts ticks per beat.
void checkCanPin(const midiSong& song);

/// The comb with `turn` in place of its own; raises `StripError` for a turn it cannot have (not
/// above `recover`, beyond an hour, or so short that pins of one tooth would meet).
Comb withTurn(const Comb& comb, double turn);

/// Fits the notes to the comb. `division` above 0; `baseTempo` in microseconds per beat. Time
/// and memory linear in the notes, but for sorting.
CylinderFit fitCylinder(std::vector<StripNote> notes, const Comb& comb, int division,
                        std::int32_t baseTempo, const CylinderOptions& options = {});

/// A song's cylinder with what its MIDI file tells besides the pins.
struct Cylinder {
    CylinderFit fit;
    std::string title;
    std::array<std::int32_t, 16> channelRoles;  // for the set-up of the MIDI file
    int boxSize = kLittle;
};

/// Arranges the classified song at `size` (with Reduce Track as `reduce` says) across the whole
/// keyboard into the play list, and fits it to the comb. The play list keeps the arrangement.
Cylinder makeCylinder(midiSong& song, midiTrack& playList, const SongRoles& roles,
                      const ArrangementOptions& options, const Comb& comb,
                      const CylinderOptions& cylinder);

/// The notes one turn of the drum plays: every pin at its tick, its channel and velocity, at its
/// comb key plus `sounds`, in time order; a note lasts as in the play list but no longer than
/// until its key sounds again on its channel, nor past the turn's end.
std::vector<StripNote> cylinderSoundingNotes(const CylinderFit& fit);

/// A comb chosen to play on: the song as its drum holds it.
struct CylinderBox {
    Comb comb;
    CylinderOptions fit;

    bool operator==(const CylinderBox&) const = default;
};

/// Replaces an arranged play list by one turn of the drum of `box` (re-arranged across the whole
/// keyboard at `options`), so that Play plays exactly its pins: the list then owns new notes
/// (`sourceTrack` -1) and a last silent event at the turn's end, so that it repeats once a turn.
/// A song that cannot be pinned leaves it empty. Not while the list plays.
std::optional<CylinderFit> replaceWithCylinderNotes(midiSong& song, midiTrack& playList,
                                                    const SongRoles& roles,
                                                    const ArrangementOptions& options,
                                                    const CylinderBox& box);

}  // namespace qz
