// SPDX-License-Identifier: GPL-3.0-or-later
#include "cylinder/cylinder_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "arrange/arrangement.h"
#include "strip/mechanism.h"
#include "strip/profile_file.h"

namespace qz {

namespace {

/// Times compared with `recover` are this much closer before they count as too close, so that
/// two pins exactly `recover` apart, which the comb takes, do not fail on rounding.
constexpr double kRoundingSlack = 1e-9;
// The longest turn withTurn accepts, in seconds: one hour.
constexpr double kLongestTurn = 3600.0;

/// The pins of one tooth, by time. A tooth holds at most turn / recover pins, so a sorted vector
/// is the cheapest set.
class ToothPins {
  public:
    /// Whether a pin stands at `tick`, whose time is `seconds`.
    bool holdsAt(std::int32_t tick, double seconds) const {
        // lower_bound finds the first pin at or after `seconds`; equal ticks give equal seconds,
        // so comparing that pin's tick tells whether this very tick is already pinned.
        const auto at = std::lower_bound(pins_.begin(), pins_.end(), seconds,
                                         [](const Pin& p, double s) { return p.seconds < s; });
        return at != pins_.end() && at->tick == tick;
    }

    /// Seconds since the tooth's last pin before `seconds`, counting round the drum (a pin later
    /// in the turn struck a turn ago); infinite for a tooth without pins.
    double sinceLast(double seconds, double turn) const {
        if (pins_.empty())
            return std::numeric_limits<double>::infinity();
        // The pin before `after` is the latest strictly earlier one; with none earlier, the last
        // pin of the turn counts as struck one turn ago. With turn 10 and pins at 2 and 8, seconds
        // 1 gives before = 8 - 10 = -2, a rest of 3.
        const auto after = std::lower_bound(pins_.begin(), pins_.end(), seconds,
                                            [](const Pin& p, double s) { return p.seconds < s; });
        const double before =
            after != pins_.begin() ? (after - 1)->seconds : pins_.back().seconds - turn;
        return seconds - before;
    }

    /// Seconds until the tooth's next pin after `seconds`, round the drum likewise.
    double untilNext(double seconds, double turn) const {
        if (pins_.empty())
            return std::numeric_limits<double>::infinity();
        // upper_bound skips pins at exactly `seconds`; past the last pin the first one comes round
        // a turn later. With turn 10 and pins at 2 and 8, seconds 9 gives next = 12, so 3 seconds.
        const auto after = std::upper_bound(pins_.begin(), pins_.end(), seconds,
                                            [](double s, const Pin& p) { return s < p.seconds; });
        const double next = after != pins_.end() ? after->seconds : pins_.front().seconds + turn;
        return next - seconds;
    }

    void add(std::int32_t tick, double seconds) {
        // Inserting at upper_bound keeps the vector sorted by seconds, which the binary searches
        // of sinceLast, untilNext and holdsAt need, and puts a pin after any at the same time.
        const auto at = std::upper_bound(pins_.begin(), pins_.end(), seconds,
                                         [](double s, const Pin& p) { return s < p.seconds; });
        pins_.insert(at, Pin{tick, seconds});
    }

  private:
    struct Pin {
        std::int32_t tick;
        double seconds;
    };
    std::vector<Pin> pins_;
};

// Gives each note a tooth greedily, one note at a time in the order it is handed them, so earlier
// notes claim teeth first; it holds one ToothPins per tooth and keeps a reference to the comb,
// which must outlive it.
class PinPlacer {
  public:
    PinPlacer(const Comb& comb, int transpose)
        : comb_(comb),
          distinct_(comb.distinctKeys()),
          transpose_(transpose),
          teeth_(static_cast<std::size_t>(comb.teeth())) {}

    void place(PinNote& n) {
        // The transposed key; when folding finds no comb key for it, the note is dropped as off
        // the comb with this key and its tooth left at -1.
        const int k = n.note.key + transpose_;
        const std::optional<int> combKey = foldOntoComb(k, distinct_);
        if (!combKey) {
            n.status = PinStatus::OffComb;
            n.key = static_cast<std::int16_t>(k);
            return;
        }
        n.key = static_cast<std::int16_t>(*combKey);
        n.status = *combKey == k ? PinStatus::OnComb : PinStatus::Folded;
        const std::vector<int> teeth = teethOf(*combKey);
        // The first tooth of the key stands as the note's tooth until another is chosen, so a note
        // dropped below as beyond or too close still reports it; teethOf lists teeth in ascending
        // order.
        n.tooth = static_cast<std::int16_t>(teeth.front());
        // Pins must start before the seam: with turn 20 and recover 0.2, a note at 19.9 s is
        // beyond while one at 19.8 s is still placed, the slack letting an exact 19.8 pass
        // rounding.
        if (n.seconds > comb_.turn - comb_.recover + kRoundingSlack) {
            n.status = PinStatus::Beyond;
            return;
        }
        // A tooth of this key already pinned at the same tick sounds this note too, for example
        // when a bass note folds onto a melody note's key at the same moment; the note is merged
        // instead of taking another tooth.
        for (const int t : teeth) {
            if (tooth(t).holdsAt(n.note.tick, n.seconds)) {
                n.tooth = static_cast<std::int16_t>(t);
                n.status = PinStatus::Merged;
                return;
            }
        }
        std::optional<int> chosen;
        double longest = -1;
        // Only a tooth with at least `recover` of rest on both sides, round the drum, can take the
        // pin, and of those the one struck longest ago wins. With recover 0.2, teeth rested 0.5 s
        // and 1.0 s, both with their next pin over 0.2 s away, the second is chosen.
        for (const int t : teeth) {
            const ToothPins& pins = tooth(t);
            const double since = pins.sinceLast(n.seconds, comb_.turn);
            const double until = pins.untilNext(n.seconds, comb_.turn);
            const double least = comb_.recover - kRoundingSlack;
            // Teeth ascend, so only a longer rest displaces a lower tooth.
            if (since >= least && until >= least && since > longest) {
                chosen = t;
                longest = since;
            }
        }
        // No tooth of the key can take it; the note keeps the first tooth of its key as its
        // reported tooth.
        if (!chosen) {
            n.status = PinStatus::TooClose;
            return;
        }
        n.tooth = static_cast<std::int16_t>(*chosen);
        // Recording the pin makes every later note see this tooth as struck here.
        tooth(*chosen).add(n.note.tick, n.seconds);
    }

  private:
    std::vector<int> teethOf(int key) const {
        std::vector<int> teeth;
        for (int t = 0; t < comb_.teeth(); ++t) {
            if (comb_.keys[static_cast<std::size_t>(t)] == key)
                teeth.push_back(t);
        }
        return teeth;
    }

    ToothPins& tooth(int index) { return teeth_[static_cast<std::size_t>(index)]; }

    const Comb& comb_;
    std::vector<int> distinct_;
    int transpose_;
    std::vector<ToothPins> teeth_;
};

/// Melody, then bass, then other; each in time order, then by key, then as listed.
void sortForPlacing(std::vector<StripNote>& notes) {
    // The placer is greedy, so this order decides who wins a tooth: every melody note is placed
    // before any bass note, and so on in the roles' enum order.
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

/// A tooth struck again stops sounding, as a strip's does, and nothing sounds past the turn's
/// end. The notes are in time order.
void endAtTheNextStrike(std::vector<StripNote>& notes, std::int64_t turnEnd) {
    // Each duration ends at turnEnd at the latest and never goes below 0: with turnEnd 1920, a
    // note at tick 1800 lasting 480 keeps 120, and one at or past 1920 keeps 0.
    for (StripNote& n : notes)
        n.duration = static_cast<std::int32_t>(std::clamp<std::int64_t>(turnEnd - n.tick, 0, n.duration));
    // Then each note is cut at the next strike of its key on its channel, which needs the notes in
    // time order.
    endAtTheNextPluck(notes);
}

}  // namespace

const char* pinStatusName(PinStatus status) {
    switch (status) {
        case PinStatus::OnComb:
            return "on-comb";
        case PinStatus::Folded:
            return "folded";
        case PinStatus::OffComb:
            return "off-comb";
        case PinStatus::Merged:
            return "merged";
        case PinStatus::TooClose:
            return "too-close";
        case PinStatus::Beyond:
            // Beyond falls through to the return after the switch, so a value outside the enum
            // also reads "beyond" and the function always returns a string.
            break;
    }
    return "beyond";
}

PinCounts CylinderFit::counts() const {
    PinCounts c;
    c.notes = static_cast<std::int64_t>(notes.size());
    for (const PinNote& n : notes) {
        ++c.byStatus[static_cast<std::size_t>(n.status)];
        if (n.note.role == NoteRole::Melody) {
            ++c.melodyNotes;
            c.melodyPinned += isPin(n.status) ? 1 : 0;
        }
    }
    return c;
}

std::int64_t CylinderFit::turnEndTick() const {
    // Ticks in one turn: turn seconds times 1e6 over the tempo's microseconds per beat gives
    // beats, times division gives ticks. With turn 20 s, tempo 500000 and division 480 that is 40
    // beats, 19200 ticks. A tempo of 0 or less counts as 1, so nothing divides by zero.
    const double ticks = comb.turn * 1e6 / std::max<std::int32_t>(baseTempo, 1) * division;
    // Rounded up so the end never comes early, and capped at INT32_MAX so the casts to int32 that
    // callers make still hold.
    const double end = std::min(firstTick + std::ceil(ticks), double{INT32_MAX});
    // At least one tick past the first note, so the turn always has a length.
    return std::max<std::int64_t>(static_cast<std::int64_t>(end), std::int64_t{firstTick} + 1);
}

void checkCanPin(const midiSong& song) {
    // A division with its top bit set counts SMPTE frames, not beats.
    if (song.division == 0 || song.division > 0x7FFF) {
        throw StripError(
            "The song's division is not a number of ticks per beat, so it cannot be set on a "
            "cylinder.");
    }
}

Comb withTurn(const Comb& comb, double turn) {
    // Written as a negation so that a NaN turn, for which both comparisons are false, is refused
    // as well.
    if (!(turn > comb.recover && turn <= kLongestTurn)) {
        // Appended piece by piece: GCC 12 warns wrongly about a literal + std::string here.
        std::string message = "The turn must take more than the comb's recover time (";
        message += formatNumber(comb.recover);
        message += " s) and at most 3600 s.";
        throw StripError(message);
    }
    Comb c = comb;
    c.turn = turn;
    // Between two strikes of one tooth the drum turns degreesIn(recover), an angle that shrinks as
    // the turn grows; once a pin's own arc reaches it, two pins struck `recover` apart would
    // overlap.
    if (c.pinDegrees() >= c.degreesIn(c.recover)) {
        std::string message = "A turn of ";
        message += formatNumber(turn);
        message += " s is too long for this drum: pins of one tooth would meet.";
        throw StripError(message);
    }
    return c;
}

CylinderFit fitCylinder(std::vector<StripNote> notes, const Comb& comb, int division,
                        std::int32_t baseTempo, const CylinderOptions& options) {
    if (options.transpose && std::abs(*options.transpose) > kLargestCylinderTransposition)
        throw StripError("The transposition must lie between -36 and 36 semitones.");
    if (division <= 0)
        throw StripError("The division must be a positive number of ticks per beat.");
    CylinderFit fit;
    // The fit keeps the comb with the turn it used, so the angles and the seam below follow an
    // overridden turn.
    fit.comb = options.turn ? withTurn(comb, *options.turn) : comb;
    fit.division = division;
    fit.baseTempo = baseTempo;
    const std::vector<int> distinct = comb.distinctKeys();
    fit.transpose = options.transpose ? *options.transpose
                                      : bestTransposition(notes, combKeySet(distinct),
                                                          kLargestCylinderTransposition);
    if (!notes.empty()) {
        // The earliest tick becomes second 0 and angle 0, wherever it stands in the list.
        fit.firstTick =
            std::min_element(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
                return a.tick < b.tick;
            })->tick;
    }
    sortForPlacing(notes);
    // Seconds per tick: microseconds per beat over 1e6, over ticks per beat. With tempo 500000 and
    // division 480, a note 960 ticks after the first stands at 1 s. A negative tempo counts as 0
    // and puts every note at second 0.
    const double secondsPerTick = std::max<std::int32_t>(baseTempo, 0) / 1e6 / division;
    PinPlacer placer(fit.comb, fit.transpose);
    fit.notes.reserve(notes.size());
    for (const StripNote& note : notes) {
        PinNote n{note};
        // The difference is taken in 64 bits so that ticks far apart cannot overflow int32.
        n.seconds = static_cast<double>(std::int64_t{note.tick} - fit.firstTick) * secondsPerTick;
        n.angle = fit.comb.degreesIn(n.seconds);
        placer.place(n);
        fit.notes.push_back(n);
    }
    return fit;
}

Cylinder makeCylinder(midiSong& song, midiTrack& playList, const SongRoles& roles,
                      const ArrangementOptions& options, const Comb& comb,
                      const CylinderOptions& cylinder) {
    checkCanPin(song);
    // Events the play list owns, such as notes an earlier replaceWithCylinderNotes added, are
    // released before the song is arranged into it anew.
    playList.releaseOwnedEvents();
    arrange(song, playList, stripArrangement(options));
    const std::int32_t tempo = baseTempo(song, roles);
    return Cylinder{
        fitCylinder(stripNotesOf(playList, roles), comb, song.division, tempo, cylinder),
        song.title(), roles.channelRoles, options.size};
}

std::vector<StripNote> cylinderSoundingNotes(const CylinderFit& fit) {
    std::vector<StripNote> sounding;
    for (const PinNote& n : fit.notes) {
        if (!isPin(n.status))
            continue;
        StripNote s = n.note;
        // The sounding key is the comb key shifted by the comb's `sounds`, kept within MIDI's 0 to
        // 127: key 120 with sounds 12 gives 127.
        s.key = static_cast<std::uint8_t>(std::clamp(n.key + fit.comb.sounds, 0, 127));
        sounding.push_back(s);
    }
    // Stable, so notes at one tick keep their placing order: melody before bass before other.
    std::stable_sort(sounding.begin(), sounding.end(),
                     [](const StripNote& a, const StripNote& b) { return a.tick < b.tick; });
    endAtTheNextStrike(sounding, fit.turnEndTick());
    return sounding;
}

std::optional<CylinderFit> replaceWithCylinderNotes(midiSong& song, midiTrack& playList,
                                                    const SongRoles& roles,
                                                    const ArrangementOptions& options,
                                                    const CylinderBox& box) {
    std::optional<CylinderFit> fit;
    std::vector<StripNote> sounding;
    try {
        fit = makeCylinder(song, playList, roles, options, box.comb, box.fit).fit;
        sounding = cylinderSoundingNotes(*fit);
    } catch (const StripError&) {
        // Nothing can be pinned, so there is nothing to hear.
    }
    // Released whether or not fitting succeeded, before the new notes go in.
    playList.releaseOwnedEvents();
    for (const StripNote& n : sounding) {
        auto note = std::make_unique<NoteOnEvent>(n.tick, n.channel);
        note->key = n.key;
        note->velocity = n.velocity;
        note->duration = n.duration;
        note->sourceTrack = -1;  // owned by the play list
        // release hands each note to the play list, which owns it from here, as sourceTrack -1
        // marks.
        playList.add(note.release());
    }
    if (fit && !sounding.empty()) {
        // The drum comes round after a whole turn, however early its last pin.
        auto end = std::make_unique<MarkerEvent>(static_cast<std::int32_t>(fit->turnEndTick()));
        end->sourceTrack = -1;
        playList.add(end.release());
    }
    playList.resolved = true;
    return fit;
}

}  // namespace qz
