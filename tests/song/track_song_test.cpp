#include <gtest/gtest.h>

#include <memory>

#include "song/log_sink.h"
#include "song/song.h"

namespace qz {
namespace {

struct CountingLog : LogSink {
    void noteOffNotFound(const anyEvent&) override { ++count; }
    int count = 0;
};

/// A raw track as reading leaves it before pairing: note-ons, note-offs and controls in order.
class RawTrack {
public:
    RawTrack() : track(&song, 0) {
        song.log = &log;
        track.resolved = false;
    }
    ~RawTrack() { track.deleteAllEvents(); }

    NoteOnEvent* on(std::int32_t tick, int key, int ch = 0) { return note(tick, key, 100, ch); }
    void off(std::int32_t tick, int key, int ch = 0) { note(tick, key, 0, ch); }
    void control(std::int32_t tick, int controller, int value, int ch = 0) {
        auto* c = new ControlChangeEvent(tick, ch);
        c->controller = static_cast<std::uint8_t>(controller);
        c->value = static_cast<std::uint8_t>(value);
        track.add(c);
    }
    std::int32_t durationOf(int index) const { return static_cast<NoteOnEvent*>(track.item(index))->duration; }

    midiSong song;
    CountingLog log;
    midiTrack track;

private:
    NoteOnEvent* note(std::int32_t tick, int key, int velocity, int ch) {
        auto* n = new NoteOnEvent(tick, ch);
        n->key = static_cast<std::uint8_t>(key);
        n->velocity = static_cast<std::uint8_t>(velocity);
        track.add(n);
        return n;
    }
};

TEST(Pairing, NoteOffsPairInOrder) {
    RawTrack t;
    t.on(0, 60);
    t.off(50, 60);
    t.on(100, 60);
    t.off(150, 60);
    t.track.resolveDurations();
    ASSERT_EQ(t.track.count(), 2);
    EXPECT_EQ(t.durationOf(0), 50);
    EXPECT_EQ(t.durationOf(1), 50);
    EXPECT_EQ(t.log.count, 0);
    EXPECT_TRUE(t.track.resolved);
}

TEST(Pairing, MissingNoteOffEndsBeforeTheNextSameKeyOrAtTheTrackEnd) {
    RawTrack t;
    t.track.endTick = 2000;
    t.on(0, 60);
    t.on(480, 60);
    t.on(480, 61);
    t.on(480, 61);
    t.off(900, 62, 1);  // another channel's key does not end these notes
    t.track.resolveDurations();
    ASSERT_EQ(t.track.count(), 4);
    EXPECT_EQ(t.durationOf(0), 479);
    EXPECT_EQ(t.durationOf(1), 2000 - 480);
    EXPECT_EQ(t.durationOf(2), 1);
    EXPECT_EQ(t.durationOf(3), 2000 - 480);
    EXPECT_EQ(t.log.count, 4);
}

TEST(Pairing, FirstNoteTakesTheOnlyNoteOff) {
    RawTrack t;
    t.track.endTick = 1000;
    t.on(0, 60);
    t.on(480, 60);
    t.off(600, 60);
    t.track.resolveDurations();
    EXPECT_EQ(t.durationOf(0), 600);
    EXPECT_EQ(t.durationOf(1), 520);
    EXPECT_EQ(t.log.count, 1);
}

TEST(Pairing, AllNotesOffEndsTheNoteAndStays) {
    RawTrack t;
    t.on(100, 60);
    t.control(960, 123, 0);
    t.control(970, 123, 0, 3);
    t.track.resolveDurations();
    ASSERT_EQ(t.track.count(), 3);
    EXPECT_EQ(t.durationOf(0), 860);
    EXPECT_EQ(t.log.count, 0);
}

TEST(Pairing, ReferenceMessagesAreTakenOutWithoutBeingDestroyed) {
    RawTrack t;
    t.track.add(&t.song.gmSystemOn);
    t.on(0, 60);
    t.off(10, 60);
    t.track.resolveDurations();
    ASSERT_EQ(t.track.count(), 1);
    EXPECT_EQ(t.song.gmSystemOn.bytes.size(), 5u);
}

TEST(Expand, NoteOffsComeBackSortedAfterSameTickNoteOns) {
    RawTrack t;
    t.on(0, 60)->duration = 480;
    t.on(480, 62)->duration = 480;
    t.track.resolved = true;
    t.track.expandDurations();
    ASSERT_EQ(t.track.count(), 4);
    EXPECT_FALSE(t.track.resolved);
    EXPECT_EQ(t.track.item(1)->tick, 480);
    EXPECT_EQ(t.track.item(1)->kind(), kNoteOn);
    EXPECT_EQ(t.track.item(2)->kind(), kNoteOff);
    EXPECT_EQ(t.track.item(3)->tick, 960);
    EXPECT_EQ(t.track.endTick, 960);
    t.track.resolveDurations();
    EXPECT_EQ(t.track.count(), 2);
    EXPECT_EQ(t.durationOf(0), 480);
}

TEST(Expand, ClearingAnExpandedWorkListReclaimsItsNoteOffs) {
    RawTrack song;
    NoteOnEvent* note = song.on(0, 60);
    note->duration = 100;
    midiTrack work(&song.song, 0);
    work.add(note);
    work.expandDurations();
    ASSERT_EQ(work.count(), 2);
    EXPECT_EQ(work.item(1)->sourceTrack, -1);
    work.releaseOwnedEvents();  // the note stays its track's; the note-off goes (LeakSanitizer checks)
    EXPECT_EQ(work.count(), 0);
    EXPECT_EQ(song.track.item(0), note);
}

std::unique_ptr<timeBeatEvent> timeSignature(std::int32_t tick, int numerator, int exponent) {
    auto ts = std::make_unique<timeBeatEvent>(tick);
    ts->data = {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(exponent), 24, 8};
    ts->length = 4;
    return ts;
}

TEST(Measures, SixEightCountsEighthBeats) {
    midiSong song;
    auto ts = timeSignature(0, 6, 3);
    song.timeSignatures.push_back(ts.get());
    song.lastTick = 3000;
    const MeterAt m = song.timeSignatureAt(0);
    EXPECT_EQ(m.beatsPerMeasure, 6);
    EXPECT_EQ(m.ticksPerBeat, 240);
    song.buildMeasureTable();
    const MeasurePosition p = song.tickToMeasure(1440);
    EXPECT_EQ(p.measure, 1);
    EXPECT_EQ(p.beat, 0);
    EXPECT_EQ(p.beatTick, 0);
}

TEST(Measures, TableEndsWithItsLastValueTwice) {
    midiSong song;
    song.buildMeasureTable();
    EXPECT_EQ(song.measureStarts, (std::vector<std::int32_t>{0, 1920, 1920}));
    song.lastTick = 1920;
    song.buildMeasureTable();
    EXPECT_EQ(song.measureStarts, (std::vector<std::int32_t>{0, 1920, 3840, 3840}));
}

TEST(Measures, EmptyTableCountsFromTheSignature) {
    midiSong song;
    const MeasurePosition p = song.tickToMeasure(2000);
    EXPECT_EQ(p.measure, 1);
    EXPECT_EQ(p.beat, 0);
    EXPECT_EQ(p.beatTick, 80);
}

TEST(Measures, SignatureListIsWalkedInReadingOrder) {
    midiSong song;
    auto a = timeSignature(0, 3, 2);
    auto b = timeSignature(5000, 2, 2);  // a later track's signature read before an earlier tick
    auto c = timeSignature(1000, 6, 3);
    for (auto* ts : {a.get(), b.get(), c.get()}) song.timeSignatures.push_back(ts);
    EXPECT_EQ(song.timeSignatureAt(2000).beatsPerMeasure, 3);  // the walk stops at the 5000 entry
    EXPECT_EQ(song.timeSignatureAt(6000).beatsPerMeasure, 6);
}

TEST(Measures, DegenerateBeatsNeitherHangNorDivideByZero) {
    for (int division : {0, 1}) {
        midiSong song;
        song.division = static_cast<std::uint16_t>(division);
        auto ts = timeSignature(0, 4, 4);  // a sixteenth note of a tick of a quarter: 0 ticks
        song.timeSignatures.push_back(ts.get());
        song.lastTick = INT32_MAX;
        song.buildMeasureTable();
        EXPECT_GE(song.measureStarts.size(), 3u);
        const MeasurePosition p = song.tickToMeasure(INT32_MAX);
        EXPECT_GE(p.measure, 0);
        EXPECT_GE(p.beat, 0);
    }
}

TEST(TrackQueries, BendRangeIgnoresTheLastThreeEvents) {
    RawTrack t;
    t.control(0, 101, 0);
    t.control(0, 100, 0);
    t.control(0, 6, 12);
    EXPECT_EQ(t.track.bendRange(100), 2);
    for (int i = 0; i < 3; ++i) t.control(10, 7, 100);
    EXPECT_EQ(t.track.bendRange(100), 12);
    EXPECT_EQ(t.track.bendRange(-1), 2);
}

TEST(TrackQueries, ChannelsAndPrograms) {
    RawTrack t;
    EXPECT_EQ(t.track.primaryChannel(), 255);
    EXPECT_EQ(t.track.firstProgram(), 0);
    auto* p = new ProgramChangeEvent(0, 5);
    p->program = 46;
    t.track.insertEvent(p, true, false);
    t.track.insertEvent(new NoteOnEvent(0, 3), true, false);
    EXPECT_EQ(t.track.primaryChannel(), 3);
    EXPECT_EQ(t.track.firstProgram(), 46);
}

TEST(TrackQueries, SortedInsertGoesAfterTheSameTickAndJournals) {
    RawTrack t;
    t.on(0, 60);
    t.on(10, 60);
    t.on(20, 60);
    auto* n = new NoteOnEvent(10, 0);
    n->velocity = 90;
    n->duration = 500;
    EXPECT_EQ(t.track.insertEvent(n, true, true), 2);
    EXPECT_EQ(t.track.journal.back(), "+," + std::to_string(n->serial));
    EXPECT_EQ(t.track.endTick, 510);
    EXPECT_EQ(t.track.firstNoteTick, 10);
    EXPECT_EQ(t.track.insertEvent(new NoteOnEvent(99, 0), false, false), 0);
}

TEST(SongQueries, TitleFallsBackToTheFileName) {
    midiSong song;
    song.path = "/home/me/Music/Greensleeves.old.mid";
    song.tracks.push_back(std::make_unique<midiTrack>(&song, 0));
    EXPECT_EQ(song.title(), "Greensleeves.old");
    song.track(0)->name = "Greensleeves";
    EXPECT_EQ(song.title(), "Greensleeves");
}

TEST(SongQueries, TempoAtAndTrackOfEvent) {
    midiSong song;
    song.tracks.push_back(std::make_unique<midiTrack>(&song, 0));
    song.tracks.push_back(std::make_unique<midiTrack>(&song, 1));
    auto* tempo = new TempoEvent(100, 400000);
    song.track(0)->add(tempo);
    auto* note = new NoteOnEvent(0, 0);
    song.track(1)->add(note);
    EXPECT_EQ(song.tempoAt(99), 500000);
    EXPECT_EQ(song.tempoAt(100), 400000);
    EXPECT_EQ(song.tempoNow, 400000);
    EXPECT_EQ(song.trackOfEvent(note), song.track(1));
    NoteOnEvent stray(0, 0);
    EXPECT_EQ(song.trackOfEvent(&stray), nullptr);
}

}  // namespace
}  // namespace qz
