// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrange/arrangement.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "arrange/track_edits.h"
#include "arrange/track_roles.h"

namespace qz {

namespace {

constexpr int kSemitoneScale = 8191;  // bend units of a full bend range
constexpr std::int32_t kBendRangeTick = 480;
constexpr int kFoldStep = 12;
constexpr int kRestruckVelocityOffset = -5;
constexpr int kChordAllowance = 3;  // notes a chord keeps beyond its drum notes
constexpr int kHighestKey = 127;

int roleVelocity(TrackRole role) {
    switch (role) {
        case TrackRole::Melody:
            return 110;
        case TrackRole::Busiest:
            return 90;
        default:
            return 100;
    }
}

/// Whether a track of this role sounds in a box of this size (drums and exclusions aside).
bool roleKept(TrackRole role, const ArrangementOptions& options) {
    switch (role) {
        case TrackRole::Other:
            return !options.reduceTrack && options.size >= kNotLittle;
        case TrackRole::Busiest:
            return options.size >= kLittle;
        case TrackRole::Bass:
            return options.size >= kTiny;
        default:
            return true;
    }
}

std::int32_t toInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

/// The comb's range as folding uses it. Keys stay MIDI keys: a limit beyond 127 folds no higher
/// than 127, and an octave step of the other voices never leaves 0-127, so odd limits cannot keep
/// folding for ever. The melody's shift is taken whole and folded down from the number it
/// reaches (not from a byte that wrapped past 255, as a damaged key could make it), so its key
/// ends in range too. Within those bounds the limits act exactly as given.
struct FoldRange {
    int low;
    int high;

    FoldRange(std::int32_t l, std::int32_t h)
        : low(std::min(l, kHighestKey)), high(std::min(h, kHighestKey)) {}

    /// Smallest multiple of 12 from 0 up that lifts the track's lowest key to the low limit.
    int octaveShift(std::int32_t minKey) const {
        if (minKey >= low)
            return 0;
        return (low - minKey + kFoldStep - 1) / kFoldStep * kFoldStep;
    }
};

/// A play-list slot with the song track its note came from (none for generated notes), kept
/// beside the list so that the chord pass never has to search the song for a note's track. The
/// entry carries the event's place in time (tick, then serial), taken once the note is placed, so
/// that sorting needs no event lookups.
struct PlayEntry {
    PlayEntry(anyEvent* e, midiTrack* t) : event(e), track(t), tick(e->tick), serial(e->serial) {}

    anyEvent* event;
    midiTrack* track;
    std::int32_t tick;
    std::int32_t serial;
};

bool isMelodyTrack(const midiTrack* t) {
    return t != nullptr && roleOf(*t) == TrackRole::Melody;
}
/// A note that stays on the beat whatever the chord: melody, drums and generated notes.
bool staysInChord(const midiTrack* t) {
    return t == nullptr || isMelodyTrack(t) || isDrumTrack(*t);
}
/// A note whose key doubles the base's is dropped unless it is a melody or generated note.
bool droppedAsDuplicate(const midiTrack* t) {
    return t != nullptr && !isMelodyTrack(t);
}

class Arranger {
  public:
    Arranger(midiSong& song, midiTrack& playList, const ArrangementOptions& options,
             ArrangementReport* report)
        : song_(song),
          playList_(playList),
          options_(options),
          range_(options.lowLimitValue(), options.highLimitValue()),
          songStart_(song.firstNoteTick),
          report_(report) {}

    void run() {
        startPlayList();
        for (auto& t : song_.tracks) arrangeTrack(*t);
        sortPlayList();
        thinAndRollChords();
        playList_.pack();
        if (report_ != nullptr)
            finishReport();
    }

  private:
    /// State of the walk through one track.
    struct TrackWalk {
        midiTrack& track;
        TrackRole role;
        std::optional<MeasureCursor> positions = std::nullopt;  // the notes move in time order
        bool drumMode = false;
        bool folded = false;
        int octaveShift = 0;
        int bendStep = 0;
        int bendThreshold = 0;
        int transposition = 0;  // semitones the bends have moved the track
        int transpose = 0;      // semitones the listener moved the track, before any folding
        NoteOnEvent* held = nullptr;
        std::int32_t heldDuration = 0;  // as the note came, before any bend cut it
        int rememberedKey = 0;
    };

    void startPlayList() {
        // The play list is never rolled back, so its journal and removed-events list only need to
        // describe this arrangement; they would otherwise grow with every Play.
        playList_.journal.clear();
        playList_.removedEvents.clear();
        entries_.clear();
        for (anyEvent* e : playList_.events) {
            if (e != nullptr)
                entries_.push_back({e, nullptr});
        }
    }

    void arrangeTrack(midiTrack& t) {
        ++trackIndex_;
        // A track the listener turned off is left as an excluded one is: untouched.
        if (isExcludedTrack(t) || isLeftOut(options_.roleChoices, trackIndex_)) {
            reportDroppedTrack(t);
            return;
        }
        TrackWalk walk{t, roleOf(t)};
        if (t.song != nullptr)
            walk.positions.emplace(*t.song);
        setBendScale(walk);
        rollBack(t);
        checkpoint(t, kArrangementCheckpoint);
        if (!isDrumTrack(t))
            walk.transpose = options_.transpose;
        walk.octaveShift = range_.octaveShift(t.minKey + walk.transpose);
        if (isDrumTrack(t)) {
            if (options_.size != kMonster) {
                reportDroppedTrack(t);
                return;
            }
            walk.drumMode = true;
        }
        if (!roleKept(walk.role, options_)) {
            reportDroppedTrack(t);
            return;
        }
        const bool keptInRange = (walk.role == TrackRole::Bass || walk.role == TrackRole::Melody) &&
                                 options_.size > kNotLittle;
        walk.folded = !walk.drumMode && !keptInRange;
        for (int i = 0; i < t.count(); ++i) {
            anyEvent* e = t.item(i);
            if (e == nullptr)
                continue;
            if (e->kind() == kNoteOn) {
                placeNote(walk, static_cast<NoteOnEvent&>(*e));
            } else if (e->kind() == kPitchBend && !walk.drumMode) {
                followBend(walk, static_cast<PitchBendEvent&>(*e));
            }
        }
    }

    /// The bend range is read at a fixed tick whatever the division; a range of 0 means the
    /// default of 2 semitones.
    static void setBendScale(TrackWalk& walk) {
        int range = walk.track.bendRange(kBendRangeTick);
        if (range == 0)
            range = 2;
        walk.bendStep = kSemitoneScale / range;
        walk.bendThreshold = walk.bendStep - walk.bendStep / 100;
    }

    void placeNote(TrackWalk& walk, NoteOnEvent& note) {
        if (report_ != nullptr)
            ownKeys_.push_back({note.serial, note.key, static_cast<std::int16_t>(trackIndex_)});
        walk.held = &note;
        walk.heldDuration = note.duration;
        // A drum note is an instrument, not a pitch: it keeps its key.
        if (walk.transpose != 0 && channel(note) != kDrumChannel)
            setKeyJournaled(walk.track, note,
                            std::clamp(note.key + walk.transpose, 0, kHighestKey));
        if (walk.folded) {
            walk.rememberedKey = foldKey(walk, note);
            if (walk.transposition != 0) {
                setKeyJournaled(walk.track, note,
                                std::clamp(note.key + walk.transposition, 0, kHighestKey));
            }
        } else if (!walk.drumMode) {
            walk.rememberedKey = note.key;
        }
        note.setSoundingVelocity(roleVelocity(walk.role));
        if (walk.positions)
            moveEvent(walk.track, note, -songStart_, *walk.positions);
        else
            moveEvent(walk.track, note, -songStart_);
        playList_.add(&note);
        entries_.push_back({&note, &walk.track});
    }

    /// Octave steps into the comb's range, each one journaled; returns the key reached.
    int foldKey(TrackWalk& walk, NoteOnEvent& note) const {
        int key = note.key;
        auto step = [&](int to) {
            setKeyJournaled(walk.track, note, to);
            key = to;
        };
        if (walk.role == TrackRole::Melody) {
            // The melody moves as a whole, so its intervals survive; only its top is folded.
            step(key + walk.octaveShift);
        } else {
            while (key < range_.low && key + kFoldStep <= kHighestKey) step(key + kFoldStep);
        }
        while (key > range_.high && key >= kFoldStep) step(key - kFoldStep);
        return key;
    }

    /// A comb cannot bend: a bend of at least about a semitone ends the held note and strikes it
    /// again at the bent pitch.
    void followBend(TrackWalk& walk, const PitchBendEvent& bend) {
        const std::int64_t d =
            std::int64_t{bend.signedBend()} - std::int64_t{walk.transposition} * walk.bendStep;
        const bool reaches =
            (d > 0 && d >= walk.bendThreshold) || (d < 0 && d <= -walk.bendThreshold);
        if (!reaches)
            return;
        walk.transposition += static_cast<int>(d / walk.bendThreshold);
        if (walk.held == nullptr)
            return;

        NoteOnEvent& held = *walk.held;
        const std::int64_t bendAt = std::int64_t{bend.tick} - songStart_;  // in play-list time
        const std::int64_t heldTick = held.tick;
        const std::int64_t heldEnd = heldTick + walk.heldDuration;
        if (heldEnd <= bendAt)
            return;
        if (heldTick + held.duration > bendAt)
            setDurationJournaled(walk.track, held, toInt32(bendAt - heldTick));

        auto restruck = std::make_unique<NoteOnEvent>(
            toInt32(std::max<std::int64_t>(bendAt + 1, 0)), channel(bend));
        restruck->setKey(walk.rememberedKey + walk.transposition);
        restruck->setSoundingVelocity(held.velocity + kRestruckVelocityOffset);
        restruck->duration = toInt32(heldEnd - bendAt + 1);
        restruck->sourceTrack = -1;
        // Appended now and put in place by the one sort after the last track: the time order is
        // total (tick, then creation serial), so this gives the list a sorted insertion would.
        if (report_ != nullptr)
            ownKeys_.push_back(
                {restruck->serial, restruck->key, static_cast<std::int16_t>(trackIndex_)});
        playList_.insertEvent(restruck.get(), false, true);
        entries_.push_back({restruck.release(), nullptr});
    }

    void sortPlayList() {
        // The order of `compareEvents`.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const PlayEntry& a, const PlayEntry& b) {
                             return a.tick != b.tick ? a.tick < b.tick : a.serial < b.serial;
                         });
        playList_.events.resize(entries_.size());
        std::transform(entries_.begin(), entries_.end(), playList_.events.begin(),
                       [](const PlayEntry& e) { return e.event; });
        playList_.resolved = true;
    }

    struct ChordMember {
        int slot;
        NoteOnEvent* note;
        midiTrack* track;
    };

    /// A music box has only so many teeth free at once: a chord keeps its melody and drum notes
    /// and at most three others, and those others are rolled just ahead of the beat.
    void thinAndRollChords() {
        const std::int32_t roll = song_.division / 40;
        const int n = playList_.count();
        int j = 0;
        while (j < n) {
            anyEvent* base = playList_.item(j);
            if (base == nullptr || base->kind() != kNoteOn) {
                ++j;
                continue;
            }
            const int end = collectChord(j);
            if (chord_.size() == 1) {
                ++j;
                continue;
            }
            const bool anyRolled =
                std::any_of(chord_.begin(), chord_.end(),
                            [](const ChordMember& m) { return !staysInChord(m.track); });
            if (!anyRolled) {
                // Nothing here moves, so every later base of this tick sees the same chord; one
                // pass over it gives what taking each of them as the base in turn gives.
                dropRepeatedKeys(j, end);
                j = end;
                continue;
            }
            dropBaseKeyDuplicates();
            thinAndRoll(roll);
            ++j;
        }
    }

    /// Gathers the chord of the note at `baseSlot`: it and the notes after it at its tick, up to
    /// the first note of another tick. Returns the slot where the chord stops.
    int collectChord(int baseSlot) {
        chord_.clear();
        const std::int32_t tick = playList_.item(baseSlot)->tick;
        const int n = playList_.count();
        int k = baseSlot;
        for (; k < n; ++k) {
            anyEvent* e = playList_.item(k);
            if (e == nullptr)
                continue;
            if (e->tick != tick || e->kind() != kNoteOn)
                break;
            chord_.push_back(
                {k, static_cast<NoteOnEvent*>(e), entries_[static_cast<std::size_t>(k)].track});
        }
        return k;
    }

    void dropBaseKeyDuplicates() {
        const std::uint8_t key = chord_.front().note->key;
        for (auto m = chord_.begin() + 1; m != chord_.end(); ++m) {
            if (m->note->key == key && droppedAsDuplicate(m->track))
                dropFromChord(m->slot);
        }
    }

    /// Every note of [begin, end) that doubles the key of an earlier note still there is dropped,
    /// unless it is a melody or generated note.
    void dropRepeatedKeys(int begin, int end) {
        std::array<bool, 256> sounding{};
        for (int s = begin; s < end; ++s) {
            const anyEvent* e = playList_.item(s);
            if (e == nullptr)
                continue;
            const std::uint8_t key = static_cast<const NoteOnEvent*>(e)->key;
            if (sounding[key] && droppedAsDuplicate(entries_[static_cast<std::size_t>(s)].track)) {
                dropFromChord(s);
            } else {
                sounding[key] = true;
            }
        }
    }

    void thinAndRoll(std::int32_t roll) {
        const auto members = static_cast<std::int64_t>(chord_.size());
        std::int64_t offset = -std::int64_t{roll} * members;
        const auto drums = std::count_if(chord_.begin(), chord_.end(), [](const ChordMember& m) {
            return m.track != nullptr && isDrumTrack(*m.track);
        });
        std::int64_t size = members;
        for (const ChordMember& m : chord_) {
            if (staysInChord(m.track))
                continue;
            if (drums + kChordAllowance < size) {
                dropFromChord(m.slot);
                --size;
            } else {
                moveEvent(*m.track, *m.note, toInt32(offset));
                offset += roll;
            }
        }
    }

    void dropFromChord(int slot) {
        // A doubled key already dropped can come up again when its chord is thinned: it is
        // reported once.
        const anyEvent* note = playList_.item(slot);
        if (report_ != nullptr && note != nullptr)
            chordDropped_.push_back(static_cast<const NoteOnEvent*>(note));
        removeEventAt(playList_, slot);
    }

    /// Every note of a track the arrangement leaves out, at its own key, in play-list time.
    void reportDroppedTrack(const midiTrack& t) {
        if (report_ == nullptr)
            return;
        for (const anyEvent* e : t.events) {
            if (e == nullptr || e->kind() != kNoteOn)
                continue;
            const auto& note = static_cast<const NoteOnEvent&>(*e);
            report_->notes.push_back({toInt32(std::int64_t{note.tick} - songStart_), note.duration,
                                      note.serial, static_cast<std::int16_t>(trackIndex_), note.key,
                                      note.key, static_cast<std::uint8_t>(channel(note)),
                                      NoteFate::DroppedByTrack});
        }
    }

    /// The notes that play, and those the chord pass took out, as they now stand.
    void finishReport() {
        const OwnKey* const none = nullptr;
        // The song's notes were numbered as they were read, so their serials lie close together
        // and a table by serial finds each at once; should they not, a search does.
        std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
        std::int32_t highest = std::numeric_limits<std::int32_t>::min();
        for (const OwnKey& k : ownKeys_) {
            lowest = std::min(lowest, k.serial);
            highest = std::max(highest, k.serial);
        }
        const std::int64_t span = ownKeys_.empty() ? 0 : std::int64_t{highest} - lowest + 1;
        const bool byTable = span <= 4 * static_cast<std::int64_t>(ownKeys_.size()) + 4096;
        std::vector<std::int32_t> table;
        if (byTable) {
            table.assign(static_cast<std::size_t>(span), -1);
            for (std::size_t i = 0; i < ownKeys_.size(); ++i)
                table[static_cast<std::size_t>(ownKeys_[i].serial - lowest)] =
                    static_cast<std::int32_t>(i);
        } else {
            std::sort(ownKeys_.begin(), ownKeys_.end(),
                      [](const OwnKey& a, const OwnKey& b) { return a.serial < b.serial; });
        }
        auto find = [&](std::int32_t serial) {
            if (byTable) {
                if (serial < lowest || serial > highest)
                    return none;
                const std::int32_t i = table[static_cast<std::size_t>(serial - lowest)];
                return i < 0 ? none : &ownKeys_[static_cast<std::size_t>(i)];
            }
            const auto own =
                std::lower_bound(ownKeys_.begin(), ownKeys_.end(), serial,
                                 [](const OwnKey& k, std::int32_t s) { return k.serial < s; });
            return own != ownKeys_.end() && own->serial == serial ? &*own : none;
        };
        auto add = [&](const NoteOnEvent& note, NoteFate fate) {
            const OwnKey* own = find(note.serial);
            const std::uint8_t ownKey = own != nullptr ? own->key : note.key;
            if (fate == NoteFate::Kept && (note.key != ownKey || note.sourceTrack == -1))
                fate = NoteFate::Folded;
            report_->notes.push_back({note.tick, note.duration, note.serial,
                                      own != nullptr ? own->track : std::int16_t{-1}, note.key,
                                      ownKey, static_cast<std::uint8_t>(channel(note)), fate});
        };
        report_->notes.reserve(report_->notes.size() + ownKeys_.size());
        for (const anyEvent* e : playList_.events) {
            if (e != nullptr && e->kind() == kNoteOn)
                add(static_cast<const NoteOnEvent&>(*e), NoteFate::Kept);
        }
        for (const NoteOnEvent* note : chordDropped_) add(*note, NoteFate::DroppedByChord);
    }

    struct OwnKey {
        std::int32_t serial;
        std::uint8_t key;
        std::int16_t track;
    };

    midiSong& song_;
    midiTrack& playList_;
    const ArrangementOptions& options_;
    FoldRange range_;
    std::int32_t songStart_;
    std::vector<PlayEntry> entries_;
    std::vector<ChordMember> chord_;
    ArrangementReport* report_;
    int trackIndex_ = -1;
    std::vector<OwnKey> ownKeys_;  // only when reporting
    std::vector<const NoteOnEvent*> chordDropped_;
};

}  // namespace

void arrange(midiSong& song, midiTrack& playList, const ArrangementOptions& options,
             ArrangementReport* report) {
    if (report != nullptr)
        report->notes.clear();
    Arranger(song, playList, options, report).run();
}

const char* fateName(NoteFate fate) {
    switch (fate) {
        case NoteFate::Kept:
            return "kept";
        case NoteFate::Folded:
            return "folded by octaves";
        case NoteFate::DroppedByTrack:
            return "dropped: its track is not arranged";
        case NoteFate::DroppedByChord:
            return "dropped: chord thinned";
    }
    return "";
}

}  // namespace qz
