// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fitting a song to a paper-strip comb: what Play would play (the play list after the
// arrangement, made at the song's own keys: a strip's comb does its own folding) is transposed
// into the comb's key, folded by octaves onto the comb, and placed on the strip's lines, so that
// no two holes on one line come closer than the mechanism allows.
// The fitting keeps the fate of every note, so that a report, a CSV listing, a window or the
// player can each take what it needs:
//
//   StripFit fit = fitStrip(stripNotesOf(playList, roles), mechanism, song.division, options);
//   for (const FittedNote& n : fit.notes) ...           // every note, in placing order
//   replaceWithStripNotes(playList, roles, box);        // hear what the strip holds
//
// All of it is plain computation on the caller's thread; errors raise `StripError`.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arrange/arrangement_options.h"
#include "arrange/track_roles.h"
#include "song/song.h"
#include "strip/mechanism.h"

namespace qz {

/// What a note is in the tune.
enum class NoteRole : std::uint8_t {
    Melody,  // the tune: placed first and weighed double when transposing
    Bass,    // from the bass track; placed after the melody
    Other,   // any other track, and notes the arrangement generated
};
/// "melody", "bass" or "other".
const char* roleName(NoteRole role);

/// What became of a note.
enum class NoteStatus : std::uint8_t {
    OnComb,    // placed: its transposed key is a comb key
    Folded,    // placed: moved by octaves to the comb key of its pitch class nearest to it
    Moved,     // placed on another line of its pitch class: its own held a hole too close
    OffComb,   // dropped: the comb has no key of its pitch class
    Merged,    // dropped: its line holds a hole at the same tick, so that tooth sounds already
    TooClose,  // dropped: no line of its pitch class had room for it
};
/// "on-comb", "folded", "moved", "off-comb", "merged" or "too-close".
const char* statusName(NoteStatus status);
/// Whether the note is punched: on-comb, folded or moved.
inline bool isPlaced(NoteStatus status) {
    return status == NoteStatus::OnComb || status == NoteStatus::Folded ||
           status == NoteStatus::Moved;
}

/// A note of the play list as the fitting sees it.
struct StripNote {
    std::int32_t tick = 0;         // play-list ticks
    std::int32_t duration = 0;     // ticks
    std::int32_t sourceTrack = 0;  // the song track it comes from; -1 for a generated note
    std::int32_t listIndex = 0;    // its place in the play list, which breaks ties
    std::uint8_t key = 0;          // as arranged, before transposing
    std::uint8_t channel = 0;      // 0-15
    std::uint8_t velocity = 0;
    NoteRole role = NoteRole::Other;
};

/// The sounding notes of an arranged play list, in list order, each with its part in the tune.
/// The melody is the melody track's notes while that track's role is `Melody`; otherwise (a
/// small song, whose tracks are all played whole) it is the top line: every note off the drum
/// channel that no other such note at its tick lies above. A note of the bass track, while that
/// track's role is `Bass`, is bass; anything else is other.
std::vector<StripNote> stripNotesOf(const midiTrack& playList, const SongRoles& roles);

/// Makes the top line melody: every note off the drum channel that no other such note starting
/// at its tick lies above (several notes of that top key are all melody). Drum notes are never
/// melody and do not count.
void markTopLine(std::vector<StripNote>& notes);

/// A tooth plucked again stops sounding from its last pluck: a note ends, at the latest, where the
/// next note of its key and channel begins, so that no two notes of one key overlap in the MIDI
/// stream (where the first one's note-off would cut the second short). The notes are in time
/// order.
void endAtTheNextPluck(std::vector<StripNote>& notes);

/// The arrangement a strip is made from: `options` with the folding limits 0 and 127, so that
/// every note keeps the song's own key (the cylinder's folding into its narrow range would drop
/// a tune's high point an octave before the comb's own folding saw it).
ArrangementOptions stripArrangement(ArrangementOptions options);

/// Millimetres of strip before the first hole and after the last.
inline constexpr double kLeadMillimetres = 20.0;
/// The transpositions `fitStrip` tries and accepts, in semitones either way.
inline constexpr int kLargestTransposition = 36;
/// The millimetres per beat a caller may ask for.
inline constexpr double kFewestMmPerBeat = 4.0;
inline constexpr double kMostMmPerBeat = 40.0;
/// What the automatic choice tries, in this order.
inline constexpr std::array<double, 5> kAutomaticMmPerBeat{8, 10, 12, 14, 16};

struct FitOptions {
    /// Semitones -36 to 36; none: the transposition that lands the most notes on the comb.
    std::optional<int> transpose;
    /// 4 to 40; none: the first of 8, 10, 12, 14, 16 at which no melody note has to move to
    /// another line or be dropped for want of room, else the one that leaves the fewest.
    std::optional<double> mmPerBeat;

    bool operator==(const FitOptions&) const = default;
};

/// A note and what became of it.
struct FittedNote {
    StripNote note;
    /// The comb key it took; for a dropped note the key it would have taken (its folded key, or
    /// its transposed key when it is off the comb).
    std::int16_t key = 0;
    /// The line of that key; -1 when off the comb.
    std::int16_t line = -1;
    NoteStatus status = NoteStatus::OnComb;
    /// Millimetres from the strip's start: 20 + (tick - first tick) / division * mm per beat.
    double x = 0;
};

/// How many notes ended with each status.
struct FitCounts {
    std::int64_t notes = 0;
    std::array<std::int64_t, 6> byStatus{};  // indexed by NoteStatus
    std::int64_t melodyNotes = 0;
    std::int64_t melodyPlaced = 0;
    std::int64_t melodyMoved = 0;  // placed, but on another line than their own

    std::int64_t of(NoteStatus s) const { return byStatus[static_cast<std::size_t>(s)]; }
    std::int64_t holes() const {
        return of(NoteStatus::OnComb) + of(NoteStatus::Folded) + of(NoteStatus::Moved);
    }
};

/// A song fitted to a mechanism.
struct StripFit {
    Mechanism mechanism;
    int transpose = 0;
    double mmPerBeat = 0;
    int division = 0;            // ticks per beat
    std::int32_t firstTick = 0;  // the earliest note's tick: the first hole's place
    /// Every note of the play list in placing order: melody, then bass, then other, each in time
    /// order (tick, transposed key, list order).
    std::vector<FittedNote> notes;

    FitCounts counts() const;
    /// The strip's length: 20 mm past the last hole; 40 mm when nothing is punched.
    double length() const;
    /// Crank turns a minute that play the strip at `tempo` (microseconds per beat); none at 0.
    std::optional<double> crankRpm(std::int32_t tempo) const;
};

/// Raises `StripError` unless the song's division is a positive number of ticks per beat (a
/// division in SMPTE frames, or 0, cannot be laid out along a strip).
void checkCanLayOut(const midiSong& song);

/// The transposition that `fitStrip` chooses by itself: the t from -36 to 36 with the highest
/// sum over the notes whose key + t is a comb key (2 for a melody note, 1 for any other); a tie
/// goes to the smaller |t|, then to t above 0.
int automaticTransposition(std::span<const StripNote> notes, const Mechanism& mechanism);

/// Fits the notes to the mechanism. `division` is the song's ticks per beat (above 0); options
/// out of their ranges raise `StripError`. Time and memory linear in the notes, but for sorting.
StripFit fitStrip(std::vector<StripNote> notes, const Mechanism& mechanism, int division,
                  const FitOptions& options = {});

/// A paper-strip mechanism chosen in place of the cylinder, with how to fit songs to it.
struct PaperStripBox {
    Mechanism mechanism;
    FitOptions fit;

    bool operator==(const PaperStripBox&) const = default;
};

/// The notes a box plays from its strip: every placed hole, at its tick, with its channel and
/// velocity, at its comb key plus the mechanism's `sounds`, in time order. A note lasts as long as
/// in the play list, but no longer than until its key sounds again on its channel.
std::vector<StripNote> soundingNotes(const StripFit& fit);

/// Replaces a play list arranged with `stripArrangement` by what the strip of `box` holds, so
/// that Play plays what will be punched: the list then owns new notes (`sourceTrack` -1) and holds
/// nothing else. A song that cannot be laid out leaves it empty. Not while the list plays. Returns
/// the fit the list now plays; none when the song cannot be laid out.
std::optional<StripFit> replaceWithStripNotes(midiTrack& playList, const SongRoles& roles,
                                              const PaperStripBox& box);

/// A song's strip with what its printed form and its MIDI file tell besides the holes.
struct PaperStrip {
    StripFit fit;
    std::string title;                          // the song's title
    std::int32_t baseTempo = 500000;            // microseconds per beat, as Play takes it
    std::array<std::int32_t, 16> channelRoles;  // for the set-up of the MIDI file
    int boxSize = kLittle;                      // the arrangement's size, for the same
    /// Where the song's bars begin, in play-list ticks, ascending; empty when the song has no
    /// time signature (its beats are then all there is to mark).
    std::vector<std::int32_t> barTicks;
};

/// The bar starts of a song whose notes the arrangement has moved to start at tick 0, in
/// play-list ticks; empty when the song has no time signature.
std::vector<std::int32_t> barTicksOf(const midiSong& song);

/// Arranges the classified song at `options` with the limits of `stripArrangement` into the play
/// list and fits the result to the box. The play list keeps the arrangement. Raises `StripError`.
PaperStrip makePaperStrip(midiSong& song, midiTrack& playList, const SongRoles& roles,
                          const ArrangementOptions& options, const PaperStripBox& box);

}  // namespace qz
