// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip/strip_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "arrange/arrangement.h"
#include "strip/comb_keys.h"

namespace qz {

namespace {

// C++ remainder keeps the sign of the key, so adding 12 before the second modulo maps negatives
// into 0..11: key -1 gives -1, then 11, then 11.
int pitchClassOf(int key) {
    return ((key % 12) + 12) % 12;
}

/// Holes compared with the gap are this much closer before they count as too close, so that two
/// holes exactly one gap apart, which the mechanism takes, do not fail on rounding.
constexpr double kRoundingSlack = 1e-9;

/// The comb keys by pitch class, each list ascending.
struct CombByPitchClass {
    // Buckets every comb key by its pitch class, in the order the mechanism lists them; a key
    // listed twice lands twice.
    explicit CombByPitchClass(const Mechanism& m) {
        for (const int key : m.keys)
            classes[static_cast<std::size_t>(pitchClassOf(key))].push_back(key);
    }

    /// The comb key of k's pitch class nearest to k, the higher on a tie; none when the comb has
    /// no key of that class.
    std::optional<int> nearest(int k) const {
        return foldOntoComb(k, classes[static_cast<std::size_t>(pitchClassOf(k))]);
    }

    /// The other comb keys of k's pitch class than `taken`, nearest to k first, the higher of
    /// two at the same distance first.
    std::vector<int> alternatives(int k, int taken) const {
        std::vector<int> keys;
        for (const int c : classes[static_cast<std::size_t>(pitchClassOf(k))]) {
            if (c != taken)
                keys.push_back(c);
        }
        // Orders by distance to k, the higher key first on a tie: for k 60 with 48 and 72 left,
        // both 12 away, 72 comes before 48.
        std::sort(keys.begin(), keys.end(), [k](int a, int b) {
            const int da = std::abs(a - k);
            const int db = std::abs(b - k);
            return da != db ? da < db : a > b;
        });
        return keys;
    }

    std::array<std::vector<int>, 12> classes;
};

/// The holes placed on one line, by tick. Notes are placed group by group (melody, bass,
/// other), each group in time order: a group's holes arrive in rising ticks and are kept apart
/// from those of the groups before, which are merged in once the group is done. A query is then
/// two binary searches and a placement an append.
class LineHoles {
  public:
    // Both searches need sorted vectors: settled_ is kept sorted by settle, and current_ is sorted
    // because a group's ticks arrive rising.
    bool holdsAt(std::int32_t tick) const {
        return std::binary_search(settled_.begin(), settled_.end(), tick) ||
               std::binary_search(current_.begin(), current_.end(), tick);
    }
    /// Ticks to the nearest hole; none when the line is empty.
    std::optional<std::int64_t> nearestDistance(std::int32_t tick) const {
        std::optional<std::int64_t> best;
        nearestIn(settled_, tick, best);
        nearestIn(current_, tick, best);
        return best;
    }
    void add(std::int32_t tick) { current_.push_back(tick); }
    // Appends the finished group after the sorted settled holes and merges the two sorted runs, so
    // settled_ stays ascending for the binary searches.
    void settle() {
        const auto middle = static_cast<std::ptrdiff_t>(settled_.size());
        settled_.insert(settled_.end(), current_.begin(), current_.end());
        std::inplace_merge(settled_.begin(), settled_.begin() + middle, settled_.end());
        current_.clear();
    }

  private:
    static void nearestIn(const std::vector<std::int32_t>& ticks, std::int32_t tick,
                          std::optional<std::int64_t>& best) {
        // Only the first hole at or after the tick and the one just before it can be nearest. The
        // distance is taken in 64 bits, so extreme 32-bit ticks cannot overflow.
        const auto it = std::lower_bound(ticks.begin(), ticks.end(), tick);
        const auto consider = [&](std::int32_t other) {
            const std::int64_t d = std::abs(std::int64_t{other} - tick);
            if (!best || d < *best)
                best = d;
        };
        if (it != ticks.end())
            consider(*it);
        if (it != ticks.begin())
            consider(*(it - 1));
    }

    std::vector<std::int32_t> settled_;
    std::vector<std::int32_t> current_;
};

/// Places the notes, already in placing order, at `mmPerBeat`; returns how many melody notes did
/// not land on their own line (moved or too close).
class Placer {
  public:
    Placer(const Mechanism& m, int transpose, int division, std::int32_t firstTick)
        : mechanism_(m),
          comb_(m),
          transpose_(transpose),
          division_(division),
          firstTick_(firstTick) {}

    // Resets every line on each call, so fitStrip can run it repeatedly over the same notes. Each
    // run overwrites every note's x, key, line and status.
    std::int64_t place(std::vector<FittedNote>& notes, double mmPerBeat) {
        mmPerBeat_ = mmPerBeat;
        lines_.assign(static_cast<std::size_t>(mechanism_.lines()), LineHoles{});
        std::int64_t melodyDisplaced = 0;
        std::optional<NoteRole> group;
        for (FittedNote& n : notes) {
            // When the role changes, the finished group is merged into settled_, so the next
            // group's rising ticks can be appended to current_. This needs each role's notes to be
            // contiguous and in tick order, as sortForPlacing leaves them.
            if (group && *group != n.note.role) {
                for (LineHoles& line : lines_) line.settle();
            }
            group = n.note.role;
            placeOne(n);
            if (n.note.role == NoteRole::Melody &&
                (n.status == NoteStatus::Moved || n.status == NoteStatus::TooClose))
                ++melodyDisplaced;
        }
        return melodyDisplaced;
    }

  private:
    void placeOne(FittedNote& n) {
        const int k = n.note.key + transpose_;
        // For example, tick 960 with first tick 0, division 480 and 10 mm per beat gives 20 + 2 ×
        // 10 = 40 mm. An off-comb note gets its x as well.
        n.x = kLeadMillimetres +
              static_cast<double>(std::int64_t{n.note.tick} - firstTick_) / division_ * mmPerBeat_;
        const std::optional<int> combKey = comb_.nearest(k);
        if (!combKey) {
            // Off-comb notes keep the transposed key, get line -1 and take no hole.
            n.status = NoteStatus::OffComb;
            n.key = static_cast<std::int16_t>(k);
            n.line = -1;
            return;
        }
        n.key = static_cast<std::int16_t>(*combKey);
        n.line = static_cast<std::int16_t>(mechanism_.lineOf(*combKey));
        n.status = *combKey == k ? NoteStatus::OnComb : NoteStatus::Folded;
        LineHoles& own = line(n.line);
        // A hole already at this tick on the line plays this note too, so no second hole is added.
        if (own.holdsAt(n.note.tick)) {
            n.status = NoteStatus::Merged;
            return;
        }
        if (!tooClose(own, n.note.tick)) {
            own.add(n.note.tick);
            return;
        }
        // Tries the other comb keys of the same pitch class, nearest first. The first line that
        // has no hole at the tick and room around it takes the note, with that key and line.
        for (const int other : comb_.alternatives(k, *combKey)) {
            const int l = mechanism_.lineOf(other);
            LineHoles& candidate = line(l);
            if (!candidate.holdsAt(n.note.tick) && !tooClose(candidate, n.note.tick)) {
                candidate.add(n.note.tick);
                n.key = static_cast<std::int16_t>(other);
                n.line = static_cast<std::int16_t>(l);
                n.status = NoteStatus::Moved;
                return;
            }
        }
        // A dropped note keeps its folded key and its own line.
        n.status = NoteStatus::TooClose;
    }

    bool tooClose(const LineHoles& holes, std::int32_t tick) const {
        const std::optional<std::int64_t> ticks = holes.nearestDistance(tick);
        // Compares millimetres with the gap. At division 480 and 10 mm per beat, holes 96 ticks
        // apart are 2.0 mm apart; with a gap of 2 the slack keeps them from counting as too close.
        return ticks && static_cast<double>(*ticks) / division_ * mmPerBeat_ <
                            mechanism_.gap - kRoundingSlack;
    }

    LineHoles& line(int index) { return lines_[static_cast<std::size_t>(index)]; }

    const Mechanism& mechanism_;
    CombByPitchClass comb_;
    int transpose_;
    int division_;
    std::int32_t firstTick_;
    // Set by each call to place before any note is positioned.
    double mmPerBeat_ = 0;
    std::vector<LineHoles> lines_;
};

void checkOptions(const FitOptions& options) {
    if (options.transpose && std::abs(*options.transpose) > kLargestTransposition)
        throw StripError("The transposition must lie between -36 and 36 semitones.");
    // The negated range test also throws for a NaN, since both comparisons are then false.
    if (options.mmPerBeat &&
        !(*options.mmPerBeat >= kFewestMmPerBeat && *options.mmPerBeat <= kMostMmPerBeat))
        throw StripError("The millimetres per beat must lie between 4 and 40.");
}

/// Melody, then bass, then other; each in time order, then by key, then as listed.
void sortForPlacing(std::vector<StripNote>& notes) {
    // Roles sort by their enumerator order, Melody, Bass, Other. The list index makes the order
    // total, so equal notes always place alike.
    std::sort(notes.begin(), notes.end(), [](const StripNote& a, const StripNote& b) {
        if (a.role != b.role)
            return a.role < b.role;
        if (a.tick != b.tick)
            return a.tick < b.tick;
        if (a.key != b.key)
            return a.key < b.key;
        return a.listIndex < b.listIndex;
    });
}


}  // namespace

void endAtTheNextPluck(std::vector<StripNote>& notes) {
    // One slot per channel and key (16 × 128); a value of notes.size() means no note yet. It needs
    // channel below 16 and key below 128.
    std::array<std::size_t, 16 * 128> last;
    last.fill(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const std::size_t slot = std::size_t{notes[i].channel} * 128 + notes[i].key;
        if (last[slot] < notes.size()) {
            StripNote& before = notes[last[slot]];
            const std::int64_t room = std::int64_t{notes[i].tick} - before.tick;
            // For example, a note at tick 0 lasting 480 followed at tick 240 by the same key and
            // channel is cut to 240. A repeat at the same tick leaves the earlier note with
            // duration 0.
            if (before.duration > room)
                before.duration = static_cast<std::int32_t>(room);
        }
        last[slot] = i;
    }
}

const char* roleName(NoteRole role) {
    switch (role) {
        case NoteRole::Melody:
            return "melody";
        case NoteRole::Bass:
            return "bass";
        case NoteRole::Other:
            break;
    }
    // Returning after the switch also names any value outside the listed enumerators.
    return "other";
}

const char* statusName(NoteStatus status) {
    switch (status) {
        case NoteStatus::OnComb:
            return "on-comb";
        case NoteStatus::Folded:
            return "folded";
        case NoteStatus::Moved:
            return "moved";
        case NoteStatus::OffComb:
            return "off-comb";
        case NoteStatus::Merged:
            return "merged";
        case NoteStatus::TooClose:
            break;
    }
    return "too-close";
}

namespace {

/// Whether track `index` of the play list's song exists and has `role`.
bool trackHasRole(const midiTrack& playList, std::int32_t index, TrackRole role) {
    // A play list with no song, or an index outside the song's tracks, gives false.
    const midiSong* song = playList.song;
    return song != nullptr && index >= 0 && index < song->trackListCount() &&
           roleOf(*song->track(index)) == role;
}


}  // namespace

void markTopLine(std::vector<StripNote>& notes) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].channel != kDrumChannel)
            order.push_back(i);
    }
    // Stable sort by tick groups equal-tick notes together while keeping list order within each
    // run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return notes[a].tick < notes[b].tick; });
    for (std::size_t from = 0; from < order.size();) {
        std::size_t to = from;
        // Keys are 0..127, so any run raises top above -1. Every note of that top key in the run
        // becomes melody, even if it was marked bass before.
        int top = -1;
        for (; to < order.size() && notes[order[to]].tick == notes[order[from]].tick; ++to)
            top = std::max(top, int{notes[order[to]].key});
        for (std::size_t k = from; k < to; ++k) {
            if (notes[order[k]].key == top)
                notes[order[k]].role = NoteRole::Melody;
        }
        from = to;
    }
}

std::vector<StripNote> stripNotesOf(const midiTrack& playList, const SongRoles& roles) {
    const bool melodyTrack = trackHasRole(playList, roles.melodyTrack, TrackRole::Melody);
    const bool bassTrack = trackHasRole(playList, roles.bassTrack, TrackRole::Bass);
    std::vector<StripNote> notes;
    for (int i = 0; i < playList.count(); ++i) {
        const anyEvent* e = playList.item(i);
        // Only note-on events become strip notes; null items and other kinds are skipped.
        if (e == nullptr || e->kind() != kNoteOn)
            continue;
        const auto& on = static_cast<const NoteOnEvent&>(*e);
        StripNote n;
        n.tick = on.tick;
        n.duration = on.duration;
        n.sourceTrack = on.sourceTrack;
        n.listIndex = i;
        n.key = on.key;
        n.channel = static_cast<std::uint8_t>(channel(on));
        n.velocity = on.velocity;
        n.role = melodyTrack && on.sourceTrack == roles.melodyTrack ? NoteRole::Melody
                 : bassTrack && on.sourceTrack == roles.bassTrack   ? NoteRole::Bass
                                                                    : NoteRole::Other;
        notes.push_back(n);
    }
    // Without a confirmed melody track, the top line is taken as the melody after the roles above
    // are set. This can overwrite a bass note's role.
    if (!melodyTrack)
        markTopLine(notes);
    return notes;
}

ArrangementOptions stripArrangement(ArrangementOptions options) {
    options.lowLimit = "0";
    options.highLimit = "127";
    return options;
}

std::vector<std::int32_t> barTicksOf(const midiSong& song) {
    std::vector<std::int32_t> bars;
    if (song.timeSignatures.empty())
        return bars;
    for (const std::int32_t start : song.measureStarts) {
        // Shifts each measure start by the first note's tick and keeps only non-negative, strictly
        // rising values. With first note 480 and measures at 0 and 1920, only 1440 remains.
        const std::int64_t tick = std::int64_t{start} - song.firstNoteTick;
        if (tick >= 0 && (bars.empty() || tick > bars.back()))
            bars.push_back(static_cast<std::int32_t>(tick));
    }
    return bars;
}

FitCounts StripFit::counts() const {
    FitCounts c;
    c.notes = static_cast<std::int64_t>(notes.size());
    for (const FittedNote& n : notes) {
        // byStatus is indexed by the status's enumerator value.
        ++c.byStatus[static_cast<std::size_t>(n.status)];
        if (n.note.role == NoteRole::Melody) {
            ++c.melodyNotes;
            c.melodyPlaced += isPlaced(n.status) ? 1 : 0;
            c.melodyMoved += n.status == NoteStatus::Moved ? 1 : 0;
        }
    }
    return c;
}

double StripFit::length() const {
    std::optional<double> last;
    for (const FittedNote& n : notes) {
        if (isPlaced(n.status) && (!last || n.x > *last))
            last = n.x;
    }
    // x already includes the 20 mm lead, so the strip ends 20 mm past the furthest placed hole;
    // with no hole it is 40 mm.
    return last ? *last + kLeadMillimetres : 2 * kLeadMillimetres;
}

std::optional<double> StripFit::crankRpm(std::int32_t tempo) const {
    if (tempo <= 0)
        return std::nullopt;
    // 60,000,000 / tempo is beats per minute, so this is millimetres of strip per minute divided
    // by the feed. At 10 mm per beat and tempo 500000 that is 1200 mm a minute, or 20 turns with a
    // feed of 60.
    return mmPerBeat * 60'000'000.0 / tempo / mechanism.feed;
}

void checkCanLayOut(const midiSong& song) {
    // A division with its top bit set counts SMPTE frames, not beats.
    if (song.division == 0 || song.division > 0x7FFF) {
        throw StripError(
            "The song's division is not a number of ticks per beat, so it cannot be laid out on a "
            "strip.");
    }
}

int automaticTransposition(std::span<const StripNote> notes, const Mechanism& mechanism) {
    return bestTransposition(notes, combKeySet(mechanism.keys), kLargestTransposition);
}

StripFit fitStrip(std::vector<StripNote> notes, const Mechanism& mechanism, int division,
                  const FitOptions& options) {
    checkOptions(options);
    if (division <= 0)
        throw StripError("The division must be a positive number of ticks per beat.");
    StripFit fit;
    fit.mechanism = mechanism;
    fit.division = division;
    // The automatic transposition is worked out from the notes in their given order, before
    // sorting.
    fit.transpose =
        options.transpose ? *options.transpose : automaticTransposition(notes, mechanism);
    fit.firstTick = 0;
    if (!notes.empty()) {
        // The earliest tick over all roles, so the earliest note of any role sits at x = 20 mm.
        fit.firstTick =
            std::min_element(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
                return a.tick < b.tick;
            })->tick;
    }
    sortForPlacing(notes);
    fit.notes.reserve(notes.size());
    for (const StripNote& n : notes) fit.notes.push_back(FittedNote{n});
    // The notes now live in fit.notes, so the input's memory is freed.
    notes = {};

    // The placer refers to fit.mechanism, which stays in place while the placer runs.
    Placer placer(fit.mechanism, fit.transpose, division, fit.firstTick);
    if (options.mmPerBeat) {
        fit.mmPerBeat = *options.mmPerBeat;
        placer.place(fit.notes, fit.mmPerBeat);
        return fit;
    }
    // The first spacing that keeps every melody note on its own line; failing that, the one that
    // displaces the fewest, the smaller on a tie.
    std::optional<std::int64_t> fewest;
    double best = kAutomaticMmPerBeat.front();
    for (const double m : kAutomaticMmPerBeat) {
        const std::int64_t displaced = placer.place(fit.notes, m);
        if (!fewest || displaced < *fewest) {
            fewest = displaced;
            best = m;
        }
        if (displaced == 0)
            break;
    }
    fit.mmPerBeat = best;
    // If 8, 10 and 12 to 16 displace 3, 1 and 2 each, best is 10, but the notes hold 16, so they
    // are placed again. A break at 0, or a best at 16, already leaves them at best.
    if (best != kAutomaticMmPerBeat.back() && *fewest != 0)
        placer.place(fit.notes, best);  // the notes hold the last spacing tried
    return fit;
}

std::vector<StripNote> soundingNotes(const StripFit& fit) {
    std::vector<StripNote> sounding;
    for (const FittedNote& n : fit.notes) {
        if (!isPlaced(n.status))
            continue;
        StripNote s = n.note;
        // The sounding key is the comb key plus the mechanism's sounds, clamped to a MIDI key.
        s.key = static_cast<std::uint8_t>(std::clamp(n.key + fit.mechanism.sounds, 0, 127));
        sounding.push_back(s);
    }
    // The stable sort keeps placing order at equal ticks (melody, bass, other), which
    // endAtTheNextPluck needs in time order.
    std::stable_sort(sounding.begin(), sounding.end(),
                     [](const StripNote& a, const StripNote& b) { return a.tick < b.tick; });
    endAtTheNextPluck(sounding);
    return sounding;
}

std::optional<StripFit> replaceWithStripNotes(midiTrack& playList, const SongRoles& roles,
                                              const PaperStripBox& box) {
    std::vector<StripNote> sounding;
    std::optional<StripFit> fit;
    // With no song, or a StripError from laying out or fitting, sounding stays empty and fit stays
    // empty unless fitting already succeeded.
    if (playList.song != nullptr) {
        try {
            checkCanLayOut(*playList.song);
            fit = fitStrip(stripNotesOf(playList, roles), box.mechanism, playList.song->division,
                           box.fit);
            sounding = soundingNotes(*fit);
        } catch (const StripError&) {
            // Nothing can be punched, so there is nothing to hear.
        }
    }
    // The old owned events are released first, so the list ends holding only the new sounding
    // notes.
    playList.releaseOwnedEvents();
    for (const StripNote& n : sounding) {
        auto note = std::make_unique<NoteOnEvent>(n.tick, n.channel);
        note->key = n.key;
        note->velocity = n.velocity;
        note->duration = n.duration;
        note->sourceTrack = -1;  // owned by the play list
        playList.add(note.release());
    }
    playList.resolved = true;
    return fit;
}

PaperStrip makePaperStrip(midiSong& song, midiTrack& playList, const SongRoles& roles,
                          const ArrangementOptions& options, const PaperStripBox& box) {
    // The check runs before the play list is released, so a song that cannot be laid out leaves
    // the list untouched.
    checkCanLayOut(song);
    playList.releaseOwnedEvents();
    std::vector<std::int32_t> bars = barTicksOf(song);
    arrange(song, playList, stripArrangement(options));
    // If fitting throws, the play list keeps the arrangement just made.
    PaperStrip strip{fitStrip(stripNotesOf(playList, roles), box.mechanism, song.division, box.fit),
                     song.title(),
                     baseTempo(song, roles),
                     roles.channelRoles,
                     options.size,
                     std::move(bars)};
    return strip;
}

}  // namespace qz
