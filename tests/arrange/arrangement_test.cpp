// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/arrangement_export.h"
#include "arrange/setup_sequence.h"
#include "arrange/song_builder.h"
#include "arrange/track_roles.h"
#include "song/smf_reader.h"
#include "support/smf_bytes.h"

namespace qz {
namespace {

using test::SongBuilder;

/// tick, channel, key, velocity, duration, sourceTrack
using Played = std::tuple<int, int, int, int, int, int>;

/// Songs whose roles are given, not classified, so that each case shows one rule.
class Arranging : public ::testing::Test {
  protected:
    // Tests the arrangement pass on hand-built songs whose track roles are set directly. The tests
    // cover which tracks play at each size, how keys move into the folding limits, the velocity
    // each role gets, how chords are thinned and rolled, and how pitch bends become new notes.
    // They also cover how tracks are rolled back through their journals, how the result is
    // exported and the set-up sequence. In the Arranging fixture, voice() adds a track and records
    // its role. arrangeAt() finishes the song and applies the roles once, then on every call sets
    // the size and its limits, releases the play list's own events and arranges again into the
    // owner's list. playedNotes() reads that list back as tuples for comparison.
    midiTrack& voice(TrackRole role, const std::string& name = {}) {
        midiTrack& t = b.track(name);
        roles.emplace_back(&t, role);
        return t;
    }

    // Preparation happens only before the first arrangement, so later calls arrange the same song
    // again; statistics are computed before the recorded roles are set.
    void arrangeAt(int size, bool reduce = false) {
        if (!prepared) {
            b.finish();
            computeTrackStatistics(b.song);
            for (auto& [t, role] : roles) setRole(*t, role);
            prepared = true;
        }
        options.size = size;
        // A size with no table entry, such as -1, keeps whatever limits the options already held.
        if (const auto limits = foldingLimitsFor(size)) {
            options.lowLimit = limits->low;
            options.highLimit = limits->high;
        }
        options.reduceTrack = reduce;
        // The previous run's own events, such as notes made for bends, are released before the
        // list is filled again.
        list().releaseOwnedEvents();
        arrange(b.song, list(), options);
    }

    midiTrack& list() { return owner.list(); }
    // Compares pointers, so a note counts as played only if that very event is in the list.
    bool played(const anyEvent* e) {
        return std::find(list().events.begin(), list().events.end(), e) != list().events.end();
    }
    std::vector<Played> playedNotes() {
        std::vector<Played> out;
        for (const anyEvent* e : list().events) {
            // Every event is read as a note-on; the tests call this only on lists that hold notes.
            const auto& n = static_cast<const NoteOnEvent&>(*e);
            out.emplace_back(n.tick, channel(n), n.key, n.velocity, n.duration, n.sourceTrack);
        }
        return out;
    }

    SongBuilder b;
    // Declared after b, so the song exists when the play list's owner is built on it.
    PlayListOwner owner{b.song};
    ArrangementOptions options;
    // Pointers into tracks of b's song, each with the role to set in arrangeAt.
    std::vector<std::pair<midiTrack*, TrackRole>> roles;
    bool prepared = false;
};

TEST_F(Arranging, MicroShiftsTheWholeMelodyThenFoldsItsTop) {
    midiTrack& tune = voice(TrackRole::Melody);
    NoteOnEvent* high = b.note(tune, 0, 84, 240);
    NoteOnEvent* low = b.note(tune, 480, 60, 240);
    arrangeAt(kMicro);  // 92/115: S = 36, since 60 + 24 is still below 92
    // A shift of 36 takes 84 to 120, above 115, so it folds down an octave to 108; 60 + 36 = 96 is
    // inside the limits.
    EXPECT_EQ(high->key, 108);
    EXPECT_EQ(low->key, 96);
    // Melody notes are given a velocity of 110.
    EXPECT_EQ(high->velocity, 110);
    const std::string h = std::to_string(high->serial);
    // After the checkpoint line, K lines keep each earlier key (84 before the shift, 120 before
    // the fold, 60) and M lines keep each earlier tick.
    EXPECT_EQ(tune.journal.lines(),
              (std::vector<std::string>{"@,QZnt", "K," + h + ",84", "K," + h + ",120",
                                        "M," + h + ",0", "K," + std::to_string(low->serial) + ",60",
                                        "M," + std::to_string(low->serial) + ",480"}));
}

TEST_F(Arranging, LittleFoldsEachNoteIntoTheComb) {
    midiTrack& busy = voice(TrackRole::Busiest);
    NoteOnEvent* n40 = b.note(busy, 0, 40, 100);
    NoteOnEvent* n127 = b.note(busy, 480, 127, 100);
    NoteOnEvent* n118 = b.note(busy, 960, 118, 100);
    NoteOnEvent* n90 = b.note(busy, 1440, 90, 100);
    arrangeAt(kLittle);  // 81/115
    // Each note moves by octaves into 81..115: 40 + 48 = 88 because 40 + 36 = 76 is below 81, 127
    // - 12 = 115 and 118 - 12 = 106, while 90 is already inside.
    EXPECT_EQ(n40->key, 88);
    EXPECT_EQ(n127->key, 115);
    EXPECT_EQ(n118->key, 106);
    EXPECT_EQ(n90->key, 90);
    // The busiest track's notes are given 90.
    EXPECT_EQ(n40->velocity, 90);
}

TEST_F(Arranging, LargeKeepsMelodyAndBassInTheirOwnRange) {
    midiTrack& tune = voice(TrackRole::Melody);
    midiTrack& bass = voice(TrackRole::Bass);
    midiTrack& busy = voice(TrackRole::Busiest);
    NoteOnEvent* m = b.note(tune, 0, 50, 100, 0);
    // A bend on the melody's channel.
    b.bend(tune, 10, 4096, 0);
    NoteOnEvent* m2 = b.note(tune, 480, 52, 100, 0);
    NoteOnEvent* bs = b.note(bass, 0, 30, 100, 1);
    NoteOnEvent* bz = b.note(busy, 960, 50, 100, 2);
    arrangeAt(kLarge);
    // At Large the melody and bass keep their keys, and the busiest note goes to 50 + 24 = 74
    // because 50 + 12 = 62 is below 64.
    EXPECT_EQ(m->key, 50);
    EXPECT_EQ(m2->key, 52);  // not transposed by the bend
    EXPECT_EQ(bs->key, 30);
    EXPECT_EQ(bz->key, 74);  // other voices are still folded, up to 64
    // Velocity by role: melody 110, bass 100, busiest 90.
    EXPECT_EQ(m->velocity, 110);
    EXPECT_EQ(bs->velocity, 100);
    EXPECT_EQ(bz->velocity, 90);
}

TEST_F(Arranging, GateBySizeRoleReduceTrackAndDrums) {
    midiTrack& tune = voice(TrackRole::Melody);
    midiTrack& bass = voice(TrackRole::Bass);
    midiTrack& busy = voice(TrackRole::Busiest);
    midiTrack& other = voice(TrackRole::Other);
    midiTrack& drums = voice(TrackRole::Other);
    midiTrack& effects = voice(TrackRole::Other);
    const anyEvent* m = b.note(tune, 0, 72, 100, 0);
    const anyEvent* bs = b.note(bass, 100, 72, 100, 1);
    const anyEvent* bz = b.note(busy, 200, 72, 100, 2);
    const anyEvent* o = b.note(other, 300, 72, 100, 3);
    const anyEvent* d = b.note(drums, 400, 72, 100, 9);
    const anyEvent* fx = b.note(effects, 500, 72, 100, 4);
    // Only the effects track has a program change, and its note is in no expected list.
    b.program(effects, 0, 120, 4);
    struct Case {
        int size;
        bool reduce;
        std::vector<const anyEvent*> expected;
    };
    // Micro plays only the melody, Tiny adds the bass and Little the busiest track. NotLittle and
    // Large add the other track, and Monster adds the drums as well. reduceTrack keeps only
    // melody, bass and busiest, and a size of -1 plays as Micro.
    const Case cases[] = {
        {kMicro, false, {m}},
        {kTiny, false, {m, bs}},
        {kLittle, false, {m, bs, bz}},
        {kNotLittle, false, {m, bs, bz, o}},
        {kNotLittle, true, {m, bs, bz}},
        {kLarge, false, {m, bs, bz, o}},
        {kMonster, false, {m, bs, bz, o, d}},
        {kMonster, true, {m, bs, bz}},
        {-1, false, {m}},
    };
    for (const Case& c : cases) {
        arrangeAt(c.size, c.reduce);
        // Each run's list is in tick order, which here is also the order the notes were made.
        std::vector<const anyEvent*> got(list().events.begin(), list().events.end());
        EXPECT_EQ(got, c.expected) << "size " << c.size << (c.reduce ? " reduced" : "");
    }
    // An excluded track is never touched; a track left out by the size is only checkpointed.
    EXPECT_TRUE(effects.journal.empty());
    // After a Micro run, the other and drum tracks hold only the checkpoint line, since they were
    // left out and not changed.
    arrangeAt(kMicro);
    EXPECT_EQ(other.journal.lines(), std::vector<std::string>{"@,QZnt"});
    EXPECT_EQ(drums.journal.lines(), std::vector<std::string>{"@,QZnt"});
    // The effects note keeps its tick.
    EXPECT_EQ(fx->tick, 500);
}

TEST_F(Arranging, SilenceBeforeTheFirstNoteIsRemoved) {
    midiTrack& tune = voice(TrackRole::Melody);
    // The first note starts at 1920 and everything moves back by that much, so the notes play at 0
    // and 480.
    b.note(tune, 1920, 100, 480);
    b.note(tune, 2400, 101, 480);
    arrangeAt(kMicro);
    EXPECT_EQ(playedNotes(),
              (std::vector<Played>{{0, 0, 100, 110, 480, 0}, {480, 0, 101, 110, 480, 0}}));
}

class Chords : public Arranging {
  protected:
    /// A melody note at 0 keeps the song's start at tick 0; the chords are at 960.
    Chords() : tune(voice(TrackRole::Melody)) { b.note(tune, 0, 100, 100); }
    // Each call adds a new track with one note at 960, on channel 1 unless another is given.
    NoteOnEvent* other(int key, TrackRole role = TrackRole::Other, int channel = 1) {
        return b.note(voice(role), 960, key, 100, channel);
    }
    midiTrack& tune;
};

TEST_F(Chords, ThickChordLosesItsEarliestNotesAndRollsTheRest) {
    NoteOnEvent* m = b.note(tune, 960, 100, 100);
    // With the melody note, the chord at 960 has five members; NotLittle keeps three, so the first
    // two other notes made are dropped.
    NoteOnEvent* o[] = {other(90), other(91), other(92), other(93)};
    arrangeAt(kNotLittle);
    EXPECT_FALSE(played(o[0]));
    EXPECT_FALSE(played(o[1]));
    EXPECT_EQ(o[2]->tick, 900);  // rolled by 5 and 4 steps of 480 / 40
    EXPECT_EQ(o[3]->tick, 912);
    // The melody note is never rolled and stays on the beat.
    EXPECT_EQ(m->tick, 960);
    // The two dropped notes are recorded in removedEvents.
    EXPECT_EQ(list().removedEvents, (std::vector<anyEvent*>{o[0], o[1]}));
}

TEST_F(Chords, ThinChordIsOnlyRolled) {
    NoteOnEvent* m = b.note(tune, 960, 100, 100);
    NoteOnEvent* o1 = other(90);
    NoteOnEvent* o2 = other(91);
    arrangeAt(kNotLittle);
    // In a chord of three, the first other note rolls 3 steps of 12 (960 - 36 = 924) and the next
    // rolls 2 steps (936).
    EXPECT_EQ(o1->tick, 924);
    EXPECT_EQ(o2->tick, 936);
    EXPECT_EQ(m->tick, 960);
    // The melody notes at 0 and 960 and both other notes: nothing is dropped.
    EXPECT_EQ(list().count(), 4);
}

TEST_F(Chords, SmallSongKeepsNoNoteOnTheBeat) {
    // The fixture's melody track also takes the SmallSong role, so the chord has no melody note to
    // hold the beat.
    roles.front().second = TrackRole::SmallSong;
    NoteOnEvent* n[] = {other(90, TrackRole::SmallSong), other(91, TrackRole::SmallSong),
                        other(92, TrackRole::SmallSong), other(93, TrackRole::SmallSong),
                        other(94, TrackRole::SmallSong)};
    arrangeAt(kMicro);
    EXPECT_FALSE(played(n[0]));
    EXPECT_FALSE(played(n[1]));
    // Of five notes at 960 the first two are dropped, and the rest roll 5, 4 and 3 steps.
    EXPECT_EQ(n[2]->tick, 900);
    EXPECT_EQ(n[3]->tick, 912);
    EXPECT_EQ(n[4]->tick, 924);
}

TEST_F(Chords, DrumNotesWidenTheAllowanceAndStayOnTheBeat) {
    // Channel 9 makes this a drum note.
    NoteOnEvent* drum = other(36, TrackRole::Other, 9);
    NoteOnEvent* o[] = {other(90), other(91), other(92), other(93), other(94)};
    arrangeAt(kMonster);
    // The drum note is not rolled, and three other notes are still kept while two are dropped; the
    // drum counts in the chord size, so the first kept note rolls 6 steps, 960 - 72 = 888.
    EXPECT_EQ(drum->tick, 960);
    EXPECT_FALSE(played(o[0]));
    EXPECT_FALSE(played(o[1]));
    EXPECT_EQ(o[2]->tick, 888);  // N = 6
    EXPECT_EQ(o[3]->tick, 900);
    EXPECT_EQ(o[4]->tick, 912);
}

TEST_F(Chords, DoubledKeyIsDroppedButStillCountsAsAMember) {
    NoteOnEvent* m = b.note(tune, 960, 100, 100);
    NoteOnEvent* twin = other(100);
    NoteOnEvent* o = other(90);
    arrangeAt(kNotLittle);
    // The other note with key 100, the melody's key, is not played.
    EXPECT_FALSE(played(twin));
    EXPECT_EQ(twin->tick, 924);  // moved in its own track though no longer played
    // The twin still holds its place as second member of the three, so it rolls 3 steps and o
    // rolls 2.
    EXPECT_EQ(o->tick, 936);
    EXPECT_EQ(m->tick, 960);
}

TEST_F(Chords, MelodyDuplicateIsKept) {
    NoteOnEvent* o = other(100);
    NoteOnEvent* m = b.note(tune, 960, 100, 100);
    arrangeAt(kNotLittle);
    // Although o was made first, the melody's note with the same key plays on the beat, and o
    // rolls 2 steps as the second of two members.
    EXPECT_TRUE(played(m));
    EXPECT_EQ(m->tick, 960);
    EXPECT_EQ(o->tick, 936);
}

TEST_F(Chords, ChordOfStayingNotesDropsOnlyRepeatedKeys) {
    midiTrack& drums = voice(TrackRole::Other);
    // Drum notes on channel 9, with keys 36 and 38 each given twice.
    NoteOnEvent* d[] = {b.note(drums, 960, 36, 10, 9), b.note(drums, 960, 38, 10, 9),
                        b.note(drums, 960, 36, 10, 9), b.note(drums, 960, 42, 10, 9),
                        b.note(drums, 960, 38, 10, 9)};
    NoteOnEvent* m = b.note(tune, 960, 36, 100);
    NoteOnEvent* m2 = b.note(tune, 960, 36, 100);
    arrangeAt(kMonster);
    std::vector<const anyEvent*> at960;
    for (const anyEvent* e : list().events) {
        if (e->tick == 960)
            at960.push_back(e);
    }
    // Only the repeated drum keys are dropped, both melody 36s stay, and no note at 960 is rolled.
    EXPECT_EQ(at960, (std::vector<const anyEvent*>{d[0], d[1], d[3], m, m2}));
}

TEST_F(Chords, RollIsZeroBelowFortyTicksPerQuarter) {
    // At 30 ticks a quarter the roll step 30 / 40 is 0 in integer arithmetic.
    SongBuilder small(30);
    midiTrack& t = small.track();
    setRole(t, TrackRole::SmallSong);
    NoteOnEvent* a = small.note(t, 60, 70, 10);
    NoteOnEvent* c = small.note(t, 60, 72, 10);
    small.finish();
    PlayListOwner pl(small.song);
    // This song is arranged alone, with the fixture's options still at their initial size.
    arrange(small.song, pl.list(), options);
    // Both notes also move from 60 to 0, because the silence before them is removed.
    EXPECT_EQ(a->tick, 0);
    EXPECT_EQ(c->tick, 0);
    EXPECT_EQ(pl.list().count(), 2);
}

class Bends : public Arranging {
  protected:
    Bends() : busy(voice(TrackRole::Busiest)) {}
    midiTrack& busy;
};

TEST_F(Bends, BendStrikesTheNoteAgainAtTheBentPitch) {
    NoteOnEvent* held = b.note(busy, 0, 72, 960);
    b.bend(busy, 480, 4096);  // range 2: step 4095, threshold 4055
    b.bend(busy, 720, 0);     // back to the centre before the held note's former end
    NoteOnEvent* next = b.note(busy, 2000, 72, 100);
    b.bend(busy, 2099, 4096);
    b.bend(busy, 2100, 0);  // the note has ended: nothing to strike again
    arrangeAt(kLarge);      // 64/115: 72 stays 72
    // The held note is cut at the bend, and a note at the bent key is struck one tick after each
    // bend, with sourceTrack -1 and velocity 85.
    EXPECT_EQ(playedNotes(), (std::vector<Played>{
                                 {0, 0, 72, 90, 480, 0},
                                 {481, 0, 73, 85, 481, -1},  // to two ticks past the former end
                                 {721, 0, 72, 85, 241, -1},  // the earlier re-strike is not cut
                                 {2000, 0, 72, 90, 99, 0},
                                 {2100, 0, 73, 85, 2, -1},
                             }));
    // The generated notes are journaled in the play list, which is never rolled back.
    EXPECT_EQ(list().journal.size(), 3u);
    // The journal holds one line per generated note; a line for a new note begins with '+'.
    EXPECT_EQ(list().journal.front().front(), '+');

    arrangeAt(kMicro);  // the track is left out: rolled back to the song as read
    // The journals return the held note to the duration and tick it was read with, and the play
    // list is left empty.
    EXPECT_EQ(held->duration, 960);
    EXPECT_EQ(next->duration, 100);
    EXPECT_EQ(held->tick, 0);
    EXPECT_EQ(list().count(), 0);
}

TEST_F(Bends, GeneratedNoteFollowsEverySongNoteOfItsTick) {
    NoteOnEvent* held = b.note(busy, 0, 72, 960);
    b.bend(busy, 480, 4096);
    NoteOnEvent* tune = b.note(voice(TrackRole::Melody), 481, 80, 100, 1);
    NoteOnEvent* other = b.note(voice(TrackRole::Other), 481, 90, 100, 2);
    arrangeAt(kLarge);
    ASSERT_EQ(list().count(), 4);
    // Made while the first track was walked, yet after the later tracks' notes of its tick: the
    // list is in time order, then creation order.
    anyEvent* restruck = list().item(3);
    EXPECT_EQ(restruck->sourceTrack, -1);
    EXPECT_EQ(restruck->tick, 481);
    EXPECT_EQ(list().events, (std::vector<anyEvent*>{held, tune, other, restruck}));
    EXPECT_EQ(other->tick, 481 - 36);  // a chord of three, only this note rolled
}

TEST_F(Bends, TranspositionCarriesToLaterNotes) {
    // A bend before any note sets the transposition without striking anything.
    b.bend(busy, 0, 4096);
    NoteOnEvent* n = b.note(busy, 10, 72, 100);
    b.bend(busy, 20, 4000);  // 4000 - 4095 is short of a semitone back
    NoteOnEvent* n2 = b.note(busy, 30, 72, 100);
    arrangeAt(kLarge);
    // 4096 from the centre reaches the 4055 threshold, so both notes go up a semitone; the second
    // bend is only 95 back, so the second note stays at 73.
    EXPECT_EQ(n->key, 73);
    EXPECT_EQ(n2->key, 73);
    // No note is generated.
    EXPECT_EQ(list().count(), 2);
}

TEST_F(Bends, SmallBendChangesNothing) {
    b.note(busy, 0, 72, 960);
    // 4000 is below the 4055 threshold: nothing is cut or struck again.
    b.bend(busy, 480, 4000);
    arrangeAt(kLarge);
    EXPECT_EQ(playedNotes(), (std::vector<Played>{{0, 0, 72, 90, 960, 0}}));
}

TEST_F(Bends, RangeFromTheRegisteredParameterAndDrumsIgnoreBends) {
    // Controllers 101 and 100 at 0 select the pitch-bend range parameter, which data entry 6 then
    // sets.
    b.control(busy, 0, 101, 0);
    b.control(busy, 0, 100, 0);
    b.control(busy, 0, 6, 12);  // 12 semitones: step 682, threshold 676
    b.note(busy, 0, 72, 960);
    // 700 reaches the 676 threshold: one semitone up, to 73.
    b.bend(busy, 480, 700);
    b.bend(busy, 490, 2100);  // (2100 - 682) / 676: two more semitones
    midiTrack& drums = voice(TrackRole::Other);
    b.note(drums, 0, 36, 960, 9);
    // The bend on the drum channel is ignored, so its note is neither cut nor struck again.
    b.bend(drums, 480, 8000, 9);
    arrangeAt(kMonster);  // 48/115
    std::vector<int> keys;
    for (const anyEvent* e : list().events) keys.push_back(static_cast<const NoteOnEvent*>(e)->key);
    // The 72 cut at the first bend, the drum's 36, then the struck 73 and 75.
    EXPECT_EQ(keys, (std::vector<int>{72, 36, 73, 75}));
}

TEST_F(Arranging, OddLimitsStillFoldIntoMidiKeys) {
    midiTrack& tune = voice(TrackRole::Melody);
    midiTrack& busy = voice(TrackRole::Busiest);
    // The extreme keys 5 and 127 on the melody and 61 on the busiest track.
    NoteOnEvent* m = b.note(tune, 0, 5, 10);
    NoteOnEvent* m2 = b.note(tune, 10, 127, 10);
    NoteOnEvent* n = b.note(busy, 0, 61, 10);
    struct Case {
        const char* low;
        const char* high;
    };
    // Limit texts that are reversed, negative, zero, the top key and not numbers.
    for (const Case& c : {Case{"1000", "200"}, Case{"-5", "-5"}, Case{"0", "0"}, Case{"127", "127"},
                          Case{"x", ""}}) {
        // arrangeAt sets the limits from the size table, so the odd limits are set afterwards and
        // arrange is called directly.
        arrangeAt(kLittle);
        options.lowLimit = c.low;
        options.highLimit = c.high;
        list().releaseOwnedEvents();
        arrange(b.song, list(), options);
        for (const NoteOnEvent* e : {m, m2, n}) {
            EXPECT_LE(e->key, 127) << c.low << "/" << c.high;
        }
    }
    arrangeAt(kLittle);
    // Limits of 127 and 127 give a melody shift of 132, eleven octaves.
    options.lowLimit = "127";
    options.highLimit = "127";
    list().releaseOwnedEvents();
    arrange(b.song, list(), options);
    EXPECT_EQ(m->key, 125);   // 5 + 132, then down by octaves
    EXPECT_EQ(m2->key, 127);  // 127 + 132 would wrap a byte
    // 61 + 60 = 121, and one more octave would pass 127.
    EXPECT_EQ(n->key, 121);   // raised no further than a MIDI key
}

TEST_F(Arranging, RepeatedPlaysGiveTheSamePlayList) {
    midiTrack& tune = voice(TrackRole::Melody);
    midiTrack& busy = voice(TrackRole::Busiest);
    midiTrack& other = voice(TrackRole::Other);
    for (int i = 0; i < 8; ++i) {
        // Eight steps of three voices, with bends of -4500, 0 and 4500 on the busiest channel, so
        // re-strikes are made.
        b.note(tune, 480 + 240 * i, 60 + i, 200);
        b.note(busy, 480 + 240 * i, 50 + i, 300, 1);
        b.note(other, 480 + 240 * i, 40 + i, 300, 2);
        b.bend(busy, 500 + 240 * i, (i % 3 - 1) * 4500, 1);
    }
    arrangeAt(kNotLittle);
    const std::vector<Played> first = playedNotes();
    arrangeAt(kNotLittle);
    EXPECT_EQ(playedNotes(), first);
    arrangeAt(kMicro);
    arrangeAt(kNotLittle);
    // A Micro run in between, which rolls the tracks back, leaves the next NotLittle result
    // unchanged.
    EXPECT_EQ(playedNotes(), first);
    const std::vector<std::string> lines = tune.journal.lines();
    // The checkpoint line is written only once across the four runs.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "@,QZnt"), 1);
}

TEST_F(Arranging, ExportLeavesTheSongAsArranged) {
    midiTrack& busy = voice(TrackRole::Busiest);
    NoteOnEvent* low = b.note(busy, 0, 60, 960);
    NoteOnEvent* high = b.note(busy, 480, 72, 100);  // folded onto the same key, inside the first
    // Little folds both notes to 84: 60 + 24 and 72 + 12.
    arrangeAt(kLittle);
    const std::vector<Played> arranged = playedNotes();
    SongRoles roles;
    roles.channelRoles[0] = static_cast<std::int32_t>(TrackRole::Busiest);
    // Only channel 0 is given a role.
    const ByteSink file = exportArrangement(b.song, list(), roles, options);

    // Written as note-ons and note-offs, the inner note's end pairs with the outer note.
    midiSong back;
    // Reading the file back pairs each note-on with a note-off to give its duration.
    loadFromMemory(back, file, "export.mid");
    std::vector<std::pair<int, int>> written;
    int programs = 0;
    for (const auto& t : back.tracks) {
        for (const anyEvent* e : t->events) {
            if (e->kind() == kNoteOn)
                written.emplace_back(e->tick, static_cast<const NoteOnEvent*>(e)->duration);
            if (e->kind() == kProgramChange)
                ++programs;
        }
    }
    // The first off for key 84 is the inner note's end at 580, which closes the note from 0; the
    // off at 960 then closes the note from 480.
    EXPECT_EQ(written, (std::vector<std::pair<int, int>>{{0, 580}, {480, 480}}));
    EXPECT_EQ(programs, 1);  // the set-up of the one channel with a role

    // Export leaves the arranged notes unchanged, so arranging again gives the same list.
    EXPECT_EQ(low->duration, 960);
    EXPECT_EQ(high->duration, 100);
    arrangeAt(kLittle);
    EXPECT_EQ(playedNotes(), arranged);
}

TEST_F(Arranging, ExportWithTheBaseTempoStartsWithItBeforeTheSetUp) {
    midiTrack& tune = voice(TrackRole::Melody);
    // A tempo of 750000 at tick 0 on the melody track.
    b.tempo(tune, 0, 750000);
    b.note(tune, 480, 84, 240);
    b.note(tune, 960, 86, 240);
    arrangeAt(kLittle);
    SongRoles songRoles;
    songRoles.channelRoles[0] = static_cast<std::int32_t>(TrackRole::Melody);
    // The tick at which the melody's first note was built.
    songRoles.melodyFirstNoteTick = 480;

    const auto trackBytes = [&](ExportTempo tempo) {
        const ByteSink file = exportArrangement(b.song, list(), songRoles, options, tempo);
        return test::hex(ByteSink(file.begin() + 22, file.end()));  // after MThd and MTrk's length
    };
    // The first note, moved to tick 0, keeps its place before everything added at that tick.
    EXPECT_EQ(trackBytes(ExportTempo::BaseTempo),
              "00 90 54 6E "
              "00 FF 51 03 0B 71 B0 "  // 750000 microseconds a beat, in force at the first note
              "00 C0 0A 05 B0 5B 14 03 5D 14 "
              "81 68 90 54 00 81 70 56 6E 81 70 56 00 00 FF 2F 00");
    // The hidden test export has no tempo event: it plays at 120 beats a minute.
    EXPECT_EQ(trackBytes(ExportTempo::None),
              "00 90 54 6E 00 C0 0A 05 B0 5B 14 03 5D 14 "
              "81 68 90 54 00 81 70 56 6E 81 70 56 00 00 FF 2F 00");
}

TEST(SetUp, MicroSequence) {
    midiSong song;
    PlayListOwner owner(song);
    std::array<std::int32_t, 16> roles;
    roles.fill(-1);
    // Micro, with no channel given a role.
    buildSetup(owner.list(), roles, kMicro);
    midiTrack& list = owner.list();
    // Three events for each of the 16 channels.
    ASSERT_EQ(list.count(), 48);
    for (int i = 0; i < 16; ++i) {
        const auto* program = dynamic_cast<const ProgramChangeEvent*>(list.item(3 * i));
        const auto* reverb = dynamic_cast<const ControlChangeEvent*>(list.item(3 * i + 1));
        const auto* chorus = dynamic_cast<const ControlChangeEvent*>(list.item(3 * i + 2));
        ASSERT_TRUE(program && reverb && chorus);
        // Channel i's events sit at 10i, 10i + 5 and 10i + 8, so no two channels share a tick.
        EXPECT_EQ(program->tick, 10 * i);
        EXPECT_EQ(program->status, 0xC0 + i);
        // Channel 9 gets program 0, and every other channel gets 10.
        EXPECT_EQ(program->program, i == 9 ? 0 : 10);
        EXPECT_EQ(reverb->tick, 10 * i + 5);
        EXPECT_EQ(reverb->status, 0xB0 + i);
        // Controllers 91 and 93 get 0, Micro's depth.
        EXPECT_EQ(std::make_pair(int{reverb->controller}, int{reverb->value}),
                  std::make_pair(91, 0));
        EXPECT_EQ(chorus->tick, 10 * i + 8);
        EXPECT_EQ(std::make_pair(int{chorus->controller}, int{chorus->value}),
                  std::make_pair(93, 0));
        // Set-up events carry sourceTrack 0.
        EXPECT_EQ(program->sourceTrack, 0);
    }
    list.deleteAllEvents();
}

TEST(SetUp, ProgramsAndDepthBySizeAndRole) {
    const auto bass = static_cast<std::int32_t>(TrackRole::Bass);
    const auto melody = static_cast<std::int32_t>(TrackRole::Melody);
    const auto busiest = static_cast<std::int32_t>(TrackRole::Busiest);
    struct Case {
        int channel;
        std::int32_t role;
        int size;
        int program;
    };
    // Channel 9 gives 0 whatever the role, a role of -1 gives 10, and the melody gets 110 at
    // Monster but 10 at NotLittle.
    for (const Case& c :
         {Case{9, melody, kMonster, 0}, Case{1, bass, kLarge, 111}, Case{1, busiest, kLarge, 76},
          Case{1, melody, kMonster, 110}, Case{1, 0, kMonster, 112}, Case{1, -1, kLarge, 10},
          Case{1, melody, kNotLittle, 10}, Case{1, 4, kMonster, 112}}) {
        EXPECT_EQ(setupProgram(c.channel, c.role, c.size), c.program)
            << c.channel << " " << c.role << " " << c.size;
    }
    // Depths for sizes 0 to 5; any size outside them gives 40.
    const int depths[] = {0, 0, 20, 30, 40, 64};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(reverbChorusDepth(s), depths[s]);
    EXPECT_EQ(reverbChorusDepth(-1), 40);
    EXPECT_EQ(reverbChorusDepth(6), 40);
}

TEST(Options, InitialValuesAndTheSizeTable) {
    ArrangementOptions o;
    // The initial low limit is 88, although Little's table entry is 81.
    EXPECT_EQ(o.size, kLittle);
    EXPECT_EQ(std::make_pair(o.lowLimitValue(), o.highLimitValue()), std::make_pair(88, 127));
    EXPECT_FALSE(o.reduceTrack);
    // Selecting the current size does not load the table, so "88" stays.
    o.selectSize(kLittle);  // already selected: no change
    EXPECT_EQ(o.lowLimit, "88");
    o.selectSize(kTiny);
    EXPECT_EQ(std::make_pair(o.lowLimit, o.highLimit),
              std::make_pair(std::string("92"), std::string("115")));
    o.selectSize(kLittle);
    EXPECT_EQ(o.lowLimit, "81");
    o.selectSize(-1);  // no item selected: the limits stay
    EXPECT_EQ(o.lowLimit, "81");
    const char* lows[] = {"92", "92", "81", "74", "64", "48"};
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(foldingLimitsFor(s)->low, lows[s]);
        EXPECT_EQ(foldingLimitsFor(s)->high, "115");
    }
    // There is no table entry past size 5.
    EXPECT_FALSE(foldingLimitsFor(6));
    o.lowLimit = "  7";
    o.highLimit = "+90";
    // "  7" gives 88, while "+90" reads as 90.
    EXPECT_EQ(std::make_pair(o.lowLimitValue(), o.highLimitValue()), std::make_pair(88, 90));
}

}  // namespace
}  // namespace qz
