// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "song/log_sink.h"
#include "song/smf_reader.h"
#include "song/song.h"
#include "support/smf_bytes.h"

namespace qz {
namespace {

// Counts missing note-off reports without keeping the notes.
struct CountingLog : LogSink {
    void noteOffNotFound(const anyEvent&) override { ++count; }
    int count = 0;
};

/// A raw track as reading leaves it before pairing: note-ons, note-offs and controls in order.
class RawTrack {
public:
    // track is declared after song and log, so it is built with a song that already exists.
    // Marking it unresolved makes it hold separate note-offs, as a freshly read list does.
    RawTrack() : track(&song, 0) {
        song.log = &log;
        track.resolved = false;
    }
    // The track owns everything the helpers made with new, so the fixture deletes those events.
    ~RawTrack() { track.deleteAllEvents(); }

    // Note-ons get velocity 100, so they sound.
    NoteOnEvent* on(std::int32_t tick, int key, int ch = 0) { return note(tick, key, 100, ch); }
    /// A note-on of velocity 0, or with `message` a note-off message.
    void off(std::int32_t tick, int key, int ch = 0, bool message = false) {
        // The default is the velocity-zero form; with message true a NoteOffEvent is made with
        // only its key set.
        if (!message) {
            note(tick, key, 0, ch);
            return;
        }
        auto* n = new NoteOffEvent(tick, ch);
        n->key = static_cast<std::uint8_t>(key);
        track.add(n);
    }
    void control(std::int32_t tick, int controller, int value, int ch = 0) {
        auto* c = new ControlChangeEvent(tick, ch);
        c->controller = static_cast<std::uint8_t>(controller);
        c->value = static_cast<std::uint8_t>(value);
        track.add(c);
    }
    // Only valid for items that are note-ons.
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

// Each note-on takes the first free note-off of its key, and the note-offs leave the list. Two
// notes of 50 ticks remain, none is reported, and the track is marked resolved.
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

// Note 60 at 0 stops one tick before the next 60 at 480, giving 479. The two 61s re-strike on the
// same tick, so the first gets the minimum of 1. The last note of each key runs to endTick, 2000 −
// 480. All four are reported.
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

// The earlier note claims the note-off at 600; the later one runs to 1000 − 480 = 520 and is the
// only report.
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

// Controller 123 on channel 0 ends the note at 960 − 100 = 860 without a report, and both controls
// stay in the list. The one on channel 3 ends nothing.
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

// gmSystemOn is a member of the song, not made with new. Resolving takes it out of the list, and
// it has to keep its five bytes afterwards.
TEST(Pairing, ReferenceMessagesAreTakenOutWithoutBeingDestroyed) {
    RawTrack t;
    t.track.add(&t.song.gmSystemOn);
    t.on(0, 60);
    t.off(10, 60);
    t.track.resolveDurations();
    ASSERT_EQ(t.track.count(), 1);
    EXPECT_EQ(t.song.gmSystemOn.bytes.size(), 5u);
}

/// One event of a raw track for the comparisons below.
struct RawEvent {
    // NoteOff stands for the velocity-zero note-on, and NoteOffMessage for the note-off status.
    enum Kind { NoteOn, NoteOff, NoteOffMessage, Control } kind;
    std::int32_t tick;
    int channel;
    int number;  // key or controller
};

/// The pairing rule as written, one search per note: what reading and resolving must both give.
struct RulePairing {
    std::vector<std::int32_t> durations;  // of the sounding notes, in list order
    std::vector<std::size_t> logged;      // the notes reported, by their order among the notes
};

// For each note-on in order, it first looks for the earliest later note-off of the same channel
// and key that is not yet taken. Failing that, it takes the first later controller 120 or 123 on
// that channel, which is never marked taken and may end many notes. Failing both, the note runs to
// endTick, or to one tick before the next note-on of its key and channel, at least 1; only this
// last case is reported.
RulePairing pairByTheRule(const std::vector<RawEvent>& events, std::int32_t endTick) {
    RulePairing result;
    std::vector<bool> taken(events.size(), false);
    auto isOff = [](const RawEvent& e) {
        return e.kind == RawEvent::NoteOff || e.kind == RawEvent::NoteOffMessage;
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const RawEvent& note = events[i];
        if (note.kind != RawEvent::NoteOn)
            continue;
        const std::size_t index = result.durations.size();
        std::int32_t duration = -1;
        // Having duration < 0 in the loop condition stops each search at its first match.
        for (std::size_t j = i + 1; j < events.size() && duration < 0; ++j) {
            const RawEvent& e = events[j];
            if (isOff(e) && !taken[j] && e.channel == note.channel && e.number == note.number) {
                taken[j] = true;
                duration = e.tick - note.tick;
            }
        }
        for (std::size_t j = i + 1; j < events.size() && duration < 0; ++j) {
            const RawEvent& e = events[j];
            if (e.kind == RawEvent::Control && e.channel == note.channel &&
                (e.number == 120 || e.number == 123)) {
                duration = e.tick - note.tick;
            }
        }
        if (duration < 0) {
            duration = endTick - note.tick;
            for (std::size_t j = i + 1; j < events.size(); ++j) {
                const RawEvent& e = events[j];
                if (e.kind == RawEvent::NoteOn && e.channel == note.channel &&
                    e.number == note.number) {
                    // A re-strike on the same tick gives 0 − 1, and the floor of 1 keeps the note
                    // sounding.
                    duration = std::max(e.tick - note.tick - 1, 1);
                    break;
                }
            }
            // index counts only note-ons, so reports are numbered among the notes.
            result.logged.push_back(index);
        }
        result.durations.push_back(duration);
    }
    return result;
}

/// Random raw tracks thick with overlapping notes of few keys, note-offs of both kinds, notes
/// never ended and all-notes-off controls; keys 72 and 200 of channels 0 and 1 would share a slot
/// if a key of a damaged file were taken as seven bits.
std::vector<RawEvent> randomRawTrack(std::mt19937& random) {
    const int keys[] = {60, 61, 72, 200};
    std::vector<RawEvent> events;
    std::int32_t tick = 0;
    // There is at least one event, so events.back() is always valid for the caller.
    const int n = std::uniform_int_distribution(1, 60)(random);
    for (int i = 0; i < n; ++i) {
        // Ticks rise by at most 3 per event, which keeps every delta below 128 for the one-byte
        // encoding in pairByReading.
        tick += std::uniform_int_distribution(0, 3)(random);
        const int channel = std::uniform_int_distribution(0, 1)(random);
        const int key = keys[std::uniform_int_distribution(0, 3)(random)];
        // Of the 20 rolls, 8 give note-ons, 5 velocity-zero note-offs, 5 note-off messages and 2
        // controls. One control is 123; the other is controller 7, which must end no note.
        const int roll = std::uniform_int_distribution(0, 19)(random);
        if (roll < 8) {
            events.push_back({RawEvent::NoteOn, tick, channel, key});
        } else if (roll < 13) {
            events.push_back({RawEvent::NoteOff, tick, channel, key});
        } else if (roll < 18) {
            events.push_back({RawEvent::NoteOffMessage, tick, channel, key});
        } else {
            events.push_back({RawEvent::Control, tick, channel, roll == 18 ? 123 : 7});
        }
    }
    return events;
}

struct Reported : LogSink {
    void noteOffNotFound(const anyEvent& note) override { notes.push_back(&note); }
    std::vector<const anyEvent*> notes;
};

/// What reading the track from a file gives: durations of the notes and the notes reported.
RulePairing pairByReading(const std::vector<RawEvent>& events, std::int32_t endTick) {
    test::Bytes chunk;
    std::int32_t last = 0;
    for (const RawEvent& e : events) {
        // A single byte is a valid delta only below 128, and randomRawTrack together with
        // endTick's +5 keeps it there.
        chunk.push_back(static_cast<std::uint8_t>(e.tick - last));
        last = e.tick;
        const auto ch = static_cast<std::uint8_t>(e.channel);
        const auto number = static_cast<std::uint8_t>(e.number);
        switch (e.kind) {
            case RawEvent::NoteOn:
                // Each event writes its own status byte, so running status is never used here.
                chunk.insert(chunk.end(), {static_cast<std::uint8_t>(0x90 | ch), number, 100});
                break;
            case RawEvent::NoteOff:
                chunk.insert(chunk.end(), {static_cast<std::uint8_t>(0x90 | ch), number, 0});
                break;
            case RawEvent::NoteOffMessage:
                chunk.insert(chunk.end(), {static_cast<std::uint8_t>(0x80 | ch), number, 64});
                break;
            case RawEvent::Control:
                chunk.insert(chunk.end(), {static_cast<std::uint8_t>(0xB0 | ch), number, 0});
                break;
        }
    }
    // The track closes endTick − last ticks after the last event with an end-of-track meta.
    chunk.insert(chunk.end(), {static_cast<std::uint8_t>(endTick - last), 0xFF, 0x2F, 0x00});
    test::Bytes file = test::bytes("4D 54 68 64 00 00 00 06 00 01 00 01 00 60 4D 54 72 6B");
    // The chunk's byte count goes in four big-endian bytes ahead of its events.
    test::appendBigEndian(file, static_cast<std::uint32_t>(chunk.size()), 4);
    file.insert(file.end(), chunk.begin(), chunk.end());

    midiSong song;
    Reported log;
    song.log = &log;
    loadFromMemory(song, file, "random.mid");
    RulePairing result;
    // Notes are numbered among the note-ons of the track's list, as pairByTheRule numbers them, so
    // the two results compare directly.
    for (const anyEvent* e : song.track(0)->events) {
        if (e->kind() != kNoteOn)
            continue;
        if (std::find(log.notes.begin(), log.notes.end(), e) != log.notes.end()) {
            result.logged.push_back(result.durations.size());
        }
        result.durations.push_back(static_cast<const NoteOnEvent*>(e)->duration);
    }
    // The reports come in list order.
    EXPECT_TRUE(std::is_sorted(
        log.notes.begin(), log.notes.end(),
        [&](const anyEvent* a, const anyEvent* b) { return compareEvents(*a, *b) < 0; }));
    return result;
}

/// What resolving a work list that holds the same events gives.
RulePairing pairByResolving(const std::vector<RawEvent>& events, std::int32_t endTick) {
    RawTrack t;
    Reported log;
    // The fixture's counting log is replaced by one that keeps the notes, so reports can be
    // matched to list items.
    t.song.log = &log;
    t.track.endTick = endTick;
    for (const RawEvent& e : events) {
        if (e.kind == RawEvent::Control) {
            t.control(e.tick, e.number, 0, e.channel);
        } else if (e.kind == RawEvent::NoteOn) {
            t.on(e.tick, e.number, e.channel);
        } else {
            t.off(e.tick, e.number, e.channel, e.kind == RawEvent::NoteOffMessage);
        }
    }
    t.track.resolveDurations();
    RulePairing result;
    for (const anyEvent* e : t.track.events) {
        if (e->kind() != kNoteOn)
            continue;
        // Reports are matched from the front in list order. A report out of order stays behind and
        // fails the check after the loop.
        if (!log.notes.empty() && log.notes.front() == e) {
            result.logged.push_back(result.durations.size());
            log.notes.erase(log.notes.begin());
        }
        result.durations.push_back(static_cast<const NoteOnEvent*>(e)->duration);
    }
    EXPECT_TRUE(log.notes.empty()) << "reported out of list order";
    return result;
}

TEST(Pairing, ReadingAndResolvingFollowTheRuleOnRandomTracks) {
    // The fixed seed makes each round repeatable, and the round number in each message identifies
    // the failing track.
    std::mt19937 random(20260112);
    for (int round = 0; round < 400; ++round) {
        const std::vector<RawEvent> events = randomRawTrack(random);
        // The end lies five ticks past the last event, so notes left unended still get a positive
        // length and the final delta fits one byte.
        const std::int32_t endTick = events.back().tick + 5;
        const RulePairing expected = pairByTheRule(events, endTick);
        const RulePairing read = pairByReading(events, endTick);
        const RulePairing resolved = pairByResolving(events, endTick);
        EXPECT_EQ(read.durations, expected.durations) << "round " << round;
        EXPECT_EQ(read.logged, expected.logged) << "round " << round;
        EXPECT_EQ(resolved.durations, expected.durations) << "round " << round;
        EXPECT_EQ(resolved.logged, expected.logged) << "round " << round;
    }
}

// Expanding gives each note a note-off at tick plus duration and clears resolved. At 480 the
// note-on of key 62 comes before the note-off of key 60, and endTick moves to the last note-off,
// 960. Resolving again restores the two notes of 480.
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

/// One line per note event of an expanded track: "on 60 @480", "off 60 @480 ch1".
std::vector<std::string> expandedOrder(midiTrack& track) {
    std::vector<std::string> order;
    for (const anyEvent* e : track.events) {
        const int k = e->kind();
        // The channel suffix is added only for channels other than 0.
        const std::string at = " @" + std::to_string(e->tick) + (channel(*e) != 0 ? " ch" + std::to_string(channel(*e)) : "");
        if (k == kNoteOn || k == kNoteOff)
            order.push_back((k == kNoteOn ? "on " : "off ") + std::to_string(static_cast<const NoteOnEvent*>(e)->key) + at);
    }
    return order;
}

// A note-off goes after the note-ons of its tick, except when its own key and channel is struck
// again on that tick; then it moves to just before that re-strike. A note of no length keeps its
// note-off after its note-on, and several note-offs before one re-strike keep their order.
TEST(Expand, ANoteEndingWhereItsKeyIsStruckAgainIsReleasedFirst) {
    struct Note {
        std::int32_t tick;
        int key;
        std::int32_t duration;
        int channel = 0;
    };
    struct Case {
        const char* what;
        std::vector<Note> notes;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"legato repeat", {{0, 60, 480}, {480, 60, 480}}, {"on 60 @0", "off 60 @480", "on 60 @480", "off 60 @960"}},
        {"another key stays after", {{0, 60, 480}, {480, 62, 480}}, {"on 60 @0", "on 62 @480", "off 60 @480", "off 62 @960"}},
        {"another channel stays after",
         {{0, 60, 480}, {480, 60, 480, 1}},
         {"on 60 @0", "on 60 @480 ch1", "off 60 @480", "off 60 @960 ch1"}},
        {"just before the re-strike, not before the whole tick",
         {{0, 60, 480}, {480, 64, 240}, {480, 60, 480}},
         {"on 60 @0", "on 64 @480", "off 60 @480", "on 60 @480", "off 64 @720", "off 60 @960"}},
        {"a note of no length keeps its note-off after it",
         {{0, 60, 0}, {0, 62, 480}},
         {"on 60 @0", "on 62 @0", "off 60 @0", "off 62 @480"}},
        {"a note of no length struck where another ends",
         {{0, 60, 480}, {480, 60, 0}},
         {"on 60 @0", "off 60 @480", "on 60 @480", "off 60 @480"}},
        {"two ends before one re-strike, in their order",
         {{0, 60, 480}, {240, 60, 240}, {480, 60, 100}},
         {"on 60 @0", "on 60 @240", "off 60 @480", "off 60 @480", "on 60 @480", "off 60 @580"}},
    };
    for (const Case& c : cases) {
        RawTrack t;
        // on() returns the note, so its duration is set in place.
        for (const Note& n : c.notes) t.on(n.tick, n.key, n.channel)->duration = n.duration;
        // Expansion starts from a resolved list, so the flag is set first.
        t.track.resolved = true;
        t.track.expandDurations();
        EXPECT_EQ(expandedOrder(t.track), c.order) << c.what;
    }
}

// The work list does not own the note. Expansion makes a note-off tagged with source track -1, and
// releasing frees only that, leaving the note in the fixture's track.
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

// Builds a four-byte signature whose denominator is two to the power of the exponent, with the
// last two bytes fixed at 24 and 8. The caller keeps ownership while the song holds only the raw
// pointer.
std::unique_ptr<timeBeatEvent> timeSignature(std::int32_t tick, int numerator, int exponent) {
    auto ts = std::make_unique<timeBeatEvent>(tick);
    ts->data = {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(exponent), 24, 8};
    ts->length = 4;
    return ts;
}

// With 240 ticks per eighth, a 6/8 measure is 6 × 240 = 1440 ticks. Counting measures from 0, tick
// 1440 opens measure 1 on beat 0 at offset 0.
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

// An empty song measures in bars of 1920 ticks. The table runs to the measure after the last tick
// and repeats its final start: 0, 1920, 1920 for last tick 0, and one bar more once the last tick
// reaches 1920.
TEST(Measures, TableEndsWithItsLastValueTwice) {
    midiSong song;
    song.buildMeasureTable();
    EXPECT_EQ(song.measureStarts, (std::vector<std::int32_t>{0, 1920, 1920}));
    song.lastTick = 1920;
    song.buildMeasureTable();
    EXPECT_EQ(song.measureStarts, (std::vector<std::int32_t>{0, 1920, 3840, 3840}));
}

// With no table the position comes from the signature: 2000 is 2000 − 1920 = 80 ticks into measure
// 1, still inside its first beat.
TEST(Measures, EmptyTableCountsFromTheSignature) {
    midiSong song;
    const MeasurePosition p = song.tickToMeasure(2000);
    EXPECT_EQ(p.measure, 1);
    EXPECT_EQ(p.beat, 0);
    EXPECT_EQ(p.beatTick, 80);
}

// The walk takes entries in list order and stops at the first one whose tick lies beyond the
// query. For 2000 it stops at b (5000) and keeps a's 3; for 6000 it passes b and ends on c's 6,
// although c's tick is earlier.
TEST(Measures, SignatureListIsWalkedInReadingOrder) {
    midiSong song;
    auto a = timeSignature(0, 3, 2);
    auto b = timeSignature(5000, 2, 2);  // a later track's signature read before an earlier tick
    auto c = timeSignature(1000, 6, 3);
    for (auto* ts : {a.get(), b.get(), c.get()}) song.timeSignatures.push_back(ts);
    EXPECT_EQ(song.timeSignatureAt(2000).beatsPerMeasure, 3);  // the walk stops at the 5000 entry
    EXPECT_EQ(song.timeSignatureAt(6000).beatsPerMeasure, 6);
}

// Division 0 or 1 with a sixteenth-note beat gives beats of 0 ticks. Building up to INT32_MAX has
// to end, yield at least three entries and give no negative position.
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

// A walk along a track finds each position from the last one; it must give what the search
// gives, whatever the meters, their reading order and the direction of the walk.
TEST(Measures, CursorAgreesWithTheSearchAlongAnyWalk) {
    std::mt19937 random(7);
    for (int division : {0, 1, 96, 480}) {
        midiSong song;
        song.division = static_cast<std::uint16_t>(division);
        std::vector<std::unique_ptr<timeBeatEvent>> signatures;
        // Six signatures are placed at random ticks, with numerators 0–7 including the degenerate
        // 0 and exponents 0–4, and pushed in unsorted order.
        for (int i = 0; i < 6; ++i) {
            signatures.push_back(timeSignature(std::uniform_int_distribution(0, 20000)(random),
                                               std::uniform_int_distribution(0, 7)(random),
                                               std::uniform_int_distribution(0, 4)(random)));
            song.timeSignatures.push_back(signatures.back().get());
        }
        song.lastTick = 30000;
        // The cursor is checked once with a built table and once with none, which is the path
        // tickToMeasure takes when the table is empty.
        for (const bool withTable : {true, false}) {
            if (withTable)
                song.buildMeasureTable();
            else
                song.measureStarts.clear();
            // The cursor carries its last position between calls, so it is compared after every
            // step rather than only at chosen ticks.
            MeasureCursor cursor(song);
            std::int32_t t = 0;
            for (int step = 0; step < 3000; ++step) {
                // Mostly forward in small steps, now and then a jump either way.
                const int roll = std::uniform_int_distribution(0, 99)(random);
                if (roll < 90)
                    t += std::uniform_int_distribution(0, 40)(random);
                else
                    t = std::uniform_int_distribution(0, 40000)(random);
                const MeasurePosition expected = song.tickToMeasure(t);
                const MeasurePosition found = cursor.at(t);
                // ASSERT stops at the first mismatch instead of repeating it for the rest of the
                // walk.
                ASSERT_EQ(found.measure, expected.measure)
                    << "tick " << t << " division " << division;
                ASSERT_EQ(found.beat, expected.beat) << "tick " << t << " division " << division;
                ASSERT_EQ(found.beatTick, expected.beatTick)
                    << "tick " << t << " division " << division;
            }
        }
    }
}

TEST(Journal, LinesComeBackAsGivenAndReadAsRollBackReadsThem) {
    TrackJournal journal;
    std::vector<std::string> given;
    // Many lines, so that the journal's storage grows through several blocks and shrinks again.
    for (int i = 0; i < 20000; ++i) {
        switch (i % 5) {
            case 0:
                // add joins its letter and numbers with commas, so 'M', i, −i reads "M,i,-i".
                journal.add('M', i, -i);
                given.push_back("M," + std::to_string(i) + "," + std::to_string(-i));
                break;
            case 1:
                journal.add('-', i);
                given.push_back("-," + std::to_string(i));
                break;
            case 2:
                // A checkpoint is written as "@," followed by its tag.
                journal.addCheckpoint("QZnt");
                given.push_back("@,QZnt");
                break;
            case 3:
                // push_back stores the text as given, leading zero included.
                journal.push_back("K,0" + std::to_string(i) + ",60");
                given.push_back("K,0" + std::to_string(i) + ",60");
                break;
            default:
                journal.push_back("D," + std::to_string(i) + ",12");
                given.push_back("D," + std::to_string(i) + ",12");
                break;
        }
    }
    EXPECT_EQ(journal.lines(), given);
    journal.push_back("M,05,480");  // kept as its text, read as its numbers
    // lastLine parses the text: identity 5 from "05" and value 480.
    const TrackJournal::Line line = journal.lastLine();
    EXPECT_EQ(line.letter, 'M');
    EXPECT_TRUE(line.hasIdentity && line.hasValue);
    EXPECT_EQ(line.identity, 5);
    EXPECT_EQ(line.value, 480);
    EXPECT_EQ(journal.back(), "M,05,480");
    // A field that is not a number leaves hasIdentity false.
    journal.push_back("K,abc");
    EXPECT_FALSE(journal.lastLine().hasIdentity);
    // Both extra lines are removed before the rest are popped and checked against the given list.
    journal.pop_back();
    journal.pop_back();
    while (!journal.empty()) {
        ASSERT_EQ(journal.back(), given.back());
        journal.pop_back();
        given.pop_back();
    }
    // After emptying, the journal starts again from a single line.
    journal.add('+', 7);
    EXPECT_EQ(journal.lines(), std::vector<std::string>{"+,7"});
}

TEST(TrackQueries, BendRangeIgnoresTheLastThreeEvents) {
    RawTrack t;
    // Controllers 101 and 100 at tick 0 select parameter 0,0, and controller 6 supplies 12. With
    // only those three events bendRange(100) gives 2, and three more events make it 12. An
    // argument of −1 still gives 2.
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
    // An empty track reports channel 255 and program 0.
    EXPECT_EQ(t.track.primaryChannel(), 255);
    EXPECT_EQ(t.track.firstProgram(), 0);
    auto* p = new ProgramChangeEvent(0, 5);
    p->program = 46;
    t.track.insertEvent(p, true, false);
    t.track.insertEvent(new NoteOnEvent(0, 3), true, false);
    // After both inserts the primary channel is the note's 3, not the program change's 5, and the
    // first program is 46.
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
    // With the first flag true the new note goes after the existing note at tick 10, at index 2.
    // With the second flag true the journal gets "+," and its serial.
    EXPECT_EQ(t.track.insertEvent(n, true, true), 2);
    EXPECT_EQ(t.track.journal.back(), "+," + std::to_string(n->serial));
    // endTick grows to the inserted note's end, 10 + 500 = 510.
    EXPECT_EQ(t.track.endTick, 510);
    EXPECT_EQ(t.track.firstNoteTick, 10);
    // With the first flag false the note lands at index 0 despite its tick of 99.
    EXPECT_EQ(t.track.insertEvent(new NoteOnEvent(99, 0), false, false), 0);
}

TEST(SongQueries, TitleFallsBackToTheFileName) {
    midiSong song;
    song.path = "/home/me/Music/Greensleeves.old.mid";
    song.tracks.push_back(std::make_unique<midiTrack>(&song, 0));
    // With no track name the title is the file name without its last extension, so
    // "Greensleeves.old" keeps its inner dot.
    EXPECT_EQ(song.title(), "Greensleeves.old");
    song.track(0)->name = "Greensleeves";
    // A name on track 0 takes precedence over the file name.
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
    // Before the tempo at 100 the default 500000 applies, and tempoNow keeps the value of the
    // latest lookup.
    EXPECT_EQ(song.tempoAt(99), 500000);
    EXPECT_EQ(song.tempoAt(100), 400000);
    EXPECT_EQ(song.tempoNow, 400000);
    // trackOfEvent finds the track holding an event and returns nullptr for an event that no track
    // holds.
    EXPECT_EQ(song.trackOfEvent(note), song.track(1));
    NoteOnEvent stray(0, 0);
    EXPECT_EQ(song.trackOfEvent(&stray), nullptr);
}

}  // namespace
}  // namespace qz
