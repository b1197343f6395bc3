// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrange/song_builder.h"
#include "arrange/track_edits.h"

namespace qz {
namespace {

using test::SongBuilder;

// Journal lines name an event by its eventIdentity as decimal text, so expected lines are built
// the same way.
std::string id(const anyEvent& e) {
    return std::to_string(eventIdentity(e));
}

// A single empty track. Only the tests that need extents or the measure table call finish().
class Edits : public ::testing::Test {
  protected:
    Edits() : t(b.track()) {}
    SongBuilder b;
    midiTrack& t;
};

TEST_F(Edits, MoveClampsAtZeroAndRollsBack) {
    NoteOnEvent* n = b.note(t, 200, 60, 100);
    b.finish();
    checkpoint(t, "x");
    // 200 - 500 clamps to tick 0. The journal keeps the old tick, 200, so rollBack can restore it.
    moveEvent(t, *n, -500);
    EXPECT_EQ(n->tick, 0);
    EXPECT_EQ(t.journal.back(), "M," + id(*n) + ",200");
    EXPECT_EQ(t.firstNoteTick, 0);

    rollBack(t);
    EXPECT_EQ(n->tick, 200);
    EXPECT_TRUE(t.journal.empty());
    // The extents only ever widen: the first note tick stays at the lower of the two.
    EXPECT_EQ(t.firstNoteTick, 0);
    // 300 is the note's end: tick 200 plus duration 100.
    EXPECT_EQ(t.endTick, 300);
}

TEST_F(Edits, MoveUpdatesTheMeasurePositionAndWidensTheEnd) {
    NoteOnEvent* n = b.note(t, 0, 60, 10000);
    b.finish();
    // With division 480, measure 1 starts at 1920 and beat 1 at 2400, so 2405 lies 5 ticks into it
    // (measure and beat are counted from 0).
    moveEvent(t, *n, 1920 + 480 + 5);
    EXPECT_EQ(n->measure, 1);
    EXPECT_EQ(n->beat, 1);
    EXPECT_EQ(n->beatTick, 5);
    EXPECT_EQ(t.endTick, 2405 + 10000);
}

TEST_F(Edits, KeyAndDurationChangesRollBackInReverseOrder) {
    NoteOnEvent* n = b.note(t, 0, 60, 100);
    checkpoint(t, "QZnt");
    setKeyJournaled(t, *n, 72);
    setKeyJournaled(t, *n, 84);
    setDurationJournaled(t, *n, 50);
    setDurationJournaled(t, *n, 20);
    // Each change journals the value it replaced: keys 60 and 72, durations 100 and 50. Rolling
    // back walks these in reverse, so the first recorded values (60, 100) are the ones left.
    EXPECT_EQ(t.journal.lines(),
              (std::vector<std::string>{"@,QZnt", "K," + id(*n) + ",60", "K," + id(*n) + ",72",
                                        "D," + id(*n) + ",100", "D," + id(*n) + ",50"}));
    rollBack(t);
    EXPECT_EQ(n->key, 60);
    EXPECT_EQ(n->duration, 100);
}

TEST_F(Edits, KeyIsStoredAsOneByteUnclamped) {
    NoteOnEvent* n = b.note(t, 0, 120, 100);
    setKeyJournaled(t, *n, 120 + 36);
    EXPECT_EQ(n->key, 156);
    // 300 wraps to one byte as 44. The journal holds 120 and then 156, and rollBack ends on 120.
    setKeyJournaled(t, *n, 300);
    EXPECT_EQ(n->key, 300 - 256);
    rollBack(t);
    EXPECT_EQ(n->key, 120);
}

TEST_F(Edits, RollBackStopsAfterTheLastCheckpoint) {
    NoteOnEvent* n = b.note(t, 0, 60, 100);
    checkpoint(t, "first");
    setKeyJournaled(t, *n, 61);
    checkpoint(t, "second");
    setKeyJournaled(t, *n, 62);
    setKeyJournaled(t, *n, 63);
    // A rollBack undoes entries back to the latest checkpoint and removes that checkpoint line
    // too. The second call then reaches "first" and empties the journal.
    rollBack(t);
    EXPECT_EQ(n->key, 61);
    EXPECT_EQ(t.journal.lines(), (std::vector<std::string>{"@,first", "K," + id(*n) + ",60"}));
    rollBack(t);
    EXPECT_EQ(n->key, 60);
    EXPECT_TRUE(t.journal.empty());
}

TEST_F(Edits, RemovalWaitsInTheRemovedListAndComesBackSorted) {
    NoteOnEvent* a = b.note(t, 0, 60, 10);
    NoteOnEvent* c = b.note(t, 100, 62, 10);
    NoteOnEvent* d = b.note(t, 100, 64, 10);
    // Removal leaves a null slot where the event was and parks the event in removedEvents, so it
    // still exists and can be restored.
    removeEvent(t, *c);
    EXPECT_EQ(t.item(1), nullptr);
    EXPECT_EQ(t.removedEvents, std::vector<anyEvent*>{c});
    EXPECT_EQ(t.journal.back(), "-," + id(*c));

    rollBack(t);
    EXPECT_TRUE(t.removedEvents.empty());
    // Back after every event of its tick, and the empty slot packed away.
    EXPECT_EQ(t.events, (std::vector<anyEvent*>{a, d, c}));
}

TEST_F(Edits, RemovingAnEventNotInTheTrackChangesNothing) {
    b.note(t, 0, 60, 10);
    NoteOnEvent stranger(0, 0);
    // An event the track does not hold leaves no journal entry and is not taken into
    // removedEvents. It lives on the stack, and the track never owns it.
    removeEvent(t, stranger);
    EXPECT_TRUE(t.journal.empty());
    EXPECT_TRUE(t.removedEvents.empty());
    EXPECT_EQ(t.count(), 1);
}

TEST_F(Edits, RolledBackInsertionIsDestroyed) {
    NoteOnEvent* kept = b.note(t, 0, 60, 10);
    auto* added = new NoteOnEvent(50, 0);
    added->velocity = 1;
    // This insertion is journaled (last argument true), so rollBack takes the event out and
    // deletes it. `kept` came from the builder, which does not journal its insertions.
    t.insertEvent(added, true, true);
    ASSERT_EQ(t.count(), 2);
    rollBack(t);  // the sanitizers would report a leak or a second destruction
    EXPECT_EQ(t.events, std::vector<anyEvent*>{kept});
}

TEST_F(Edits, EntriesOfEventsThatLeftTheTrackAreDropped) {
    NoteOnEvent* gone = b.note(t, 100, 60, 10);
    NoteOnEvent* stays = b.note(t, 200, 62, 10);
    moveEvent(t, *gone, -50);
    setKeyJournaled(t, *gone, 70);
    moveEvent(t, *stays, -50);
    // `gone` is now at tick 50, before `stays` at 150, so it is the front slot. rollBack skips its
    // entries and restores only `stays`, and the test still owns `gone` and deletes it.
    t.events.front() = nullptr;  // taken out of the track behind the journal's back
    rollBack(t);
    EXPECT_EQ(gone->tick, 50);
    EXPECT_EQ(gone->key, 70);
    EXPECT_EQ(stays->tick, 200);
    EXPECT_EQ(t.events, std::vector<anyEvent*>{stays});
    delete gone;
}

TEST_F(Edits, UnknownAndMalformedLinesAreSkipped) {
    NoteOnEvent* n = b.note(t, 0, 60, 10);
    setKeyJournaled(t, *n, 65);
    // An unknown letter, a non-numeric identity, a missing value and an empty line are each
    // skipped. The journal is still emptied, and the valid K entry restores 60.
    t.journal.push_back("Z," + id(*n) + ",1");
    t.journal.push_back("K,abc,70");
    t.journal.push_back("K," + id(*n));
    t.journal.push_back("");
    rollBack(t);
    EXPECT_EQ(n->key, 60);
    EXPECT_TRUE(t.journal.empty());
}

}  // namespace
}  // namespace qz
