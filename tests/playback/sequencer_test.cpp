// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

#include "playback/offline_render.h"
#include "playback_support.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using test::bytes;
using test::CaptureRig;
using test::silenceBytes;
using test::TestList;
using Messages = std::vector<std::vector<std::uint8_t>>;

/// Counts the ends of a song.
struct SongEnd {
    int calls = 0;
    void hook(Sequencer& s) {
        s.setOnSongEnd([this] { ++calls; });
    }
};

/// Plays on until no timer is left (the song has ended), within a minute of the song's time.
void playToTheEnd(CaptureRig& rig) {
    ASSERT_TRUE(rig.timers.runUntilIdle(60s));
}

TEST(SendEvent, SendsEachKindOfEventAsItsMessage) {
    struct Case {
        const char* name;
        anyEvent* event;
        std::vector<std::vector<std::uint8_t>> expected;
    };
    auto* noteOn = new NoteOnEvent(0, 3);
    noteOn->key = 60;
    noteOn->velocity = 100;
    auto* silentNoteOn = new NoteOnEvent(0, 0);
    silentNoteOn->key = 61;
    auto* noteOff = new NoteOffEvent(0, 1);
    noteOff->status = 0x81;
    noteOff->key = 62;
    noteOff->velocity = 64;
    auto* control = new ControlChangeEvent(0, 15);
    control->controller = 91;
    control->value = 40;
    auto* program = new ProgramChangeEvent(0, 2);
    program->program = 10;
    auto* centre = new PitchBendEvent(0, 0);
    auto* bend = new PitchBendEvent(0, 4);
    bend->bend = 0x3FFF;
    auto* pressure = new ChannelAfterTouchEvent(0, 0);
    auto* polyPressure = new PolyAfterEvent(0, 0);
    polyPressure->status = 0xA0;
    auto* sysex = new sysexEvent(0, 0xF0, 0);
    sysex->bytes = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
    auto* name = new trackNameEvent(0);
    const std::vector<Case> cases{
        {"note on", noteOn, {bytes("93 3C 64")}},
        {"note on of velocity 0 goes out unchanged", silentNoteOn, {bytes("90 3D 00")}},
        {"note off", noteOff, {bytes("81 3E 40")}},
        {"control change", control, {bytes("BF 5B 28")}},
        {"program change has one data byte", program, {bytes("C2 0A")}},
        {"pitch bend centre", centre, {bytes("E0 00 40")}},
        {"pitch bend top", bend, {bytes("E4 7F 7F")}},
        {"channel pressure is not sent", pressure, {}},
        {"poly pressure is not sent", polyPressure, {}},
        {"system exclusive as one long message", sysex, {bytes("F0 7E 7F 09 01 F7")}},
        {"other meta events are not sent", name, {}},
    };
    for (const Case& c : cases) {
        CaptureRig rig;
        rig.sequencer.SendEvent(*c.event);
        EXPECT_EQ(rig.sentBytes(), c.expected) << c.name;
        EXPECT_TRUE(rig.sink.messages().empty()) << c.name;
        delete c.event;
    }
}

TEST(SendEvent, TempoEventSetsTheTempoAndCallsOnTempo) {
    CaptureRig rig;
    std::vector<std::int32_t> seen;
    rig.sequencer.setOnTempo([&](std::int32_t t) { seen.push_back(t); });
    const TempoEvent tempo(0, 400000);
    rig.sequencer.SendEvent(tempo);
    const TempoEvent empty(0);  // no data: the default tempo
    rig.sequencer.SendEvent(empty);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{400000, 500000}));
    EXPECT_EQ(rig.sequencer.CurrentTempo(), 500000);
    EXPECT_TRUE(rig.sentBytes().empty());
}

TEST(SendEvent, FailedSystemExclusiveShowsTheErrorText) {
    CaptureRig rig;
    rig.device.CloseDevice();
    sysexEvent sysex(0, 0xF0, 0);
    sysex.bytes = {0x7E, 0xF7};
    rig.sequencer.SendEvent(sysex);
    EXPECT_EQ(rig.sink.messages(), std::vector<std::string>{midiErrorText(kMidiNotOpen)});
}

TEST(Sequencer, SetTempoTakesOneTo24BitMaximum) {
    CaptureRig rig;
    const std::vector<std::pair<std::int32_t, int>> cases{
        {1, 0}, {16777215, 0}, {0, -1}, {16777216, -1}, {-500000, -1}};
    for (const auto& [tempo, result] : cases) {
        ASSERT_EQ(rig.sequencer.SetTempo(500000), 0);
        EXPECT_EQ(rig.sequencer.SetTempo(tempo), result) << tempo;
        EXPECT_EQ(rig.sequencer.CurrentTempo(), result == 0 ? tempo : 500000) << tempo;
    }
}

TEST(Sequencer, SilenceAllSendsSoundOffAndResetOnEveryChannel) {
    CaptureRig rig;
    rig.sequencer.SilenceAll();
    EXPECT_EQ(rig.sentBytes(), silenceBytes());
}

TEST(Sequencer, StartDoesNothingWithoutDeviceOrEvents) {
    CaptureRig rig;
    TestList empty;
    rig.sequencer.Start(&empty.list, false, false);
    EXPECT_FALSE(rig.sequencer.IsPlaying());

    TestList song;
    song.note(0, 0, 60, 100, 480);
    song.note(480, 0, 62, 100, 480);
    rig.device.CloseDevice();
    rig.sequencer.Start(&song.list, false, false);
    EXPECT_FALSE(rig.sequencer.IsPlaying());
    EXPECT_TRUE(rig.sentBytes().empty());
    EXPECT_TRUE(song.list.resolved) << "the durations must not have been expanded";
}

TEST(Sequencer, ListOfOneTickIsSentWholeByStart) {
    CaptureRig rig;
    SongEnd end;
    end.hook(rig.sequencer);
    TestList setup;
    for (int channel = 0; channel < 3; ++channel) {
        setup.program(0, channel, 10);
        setup.control(0, channel, 91, 40);
    }
    rig.sequencer.Start(&setup.list, false, false);
    EXPECT_FALSE(rig.sequencer.IsPlaying());
    EXPECT_EQ(rig.sentBytes(), (Messages{bytes("C0 0A"), bytes("B0 5B 28"), bytes("C1 0A"),
                                         bytes("B1 5B 28"), bytes("C2 0A"), bytes("B2 5B 28")}));
    EXPECT_FALSE(rig.timers.nextDeadline().has_value());
    rig.timers.advance(1s);
    EXPECT_EQ(end.calls, 0);
}

TEST(Sequencer, SinglePassSendsEveryGroupInOrderAtItsDueTimeThenEnds) {
    CaptureRig rig;
    int ends = 0;
    bool playingAtEnd = true;
    rig.sequencer.setOnSongEnd([&] {
        playingAtEnd = rig.sequencer.IsPlaying();
        ++ends;
    });
    TestList song;
    song.note(0, 0, 60, 100, 240);
    song.note(0, 1, 48, 90, 480);
    song.note(480, 0, 64, 100, 240);
    song.note(960, 0, 67, 100, 100);
    ASSERT_EQ(rig.sequencer.SetTempo(50000), 0);  // 104 microseconds a tick
    rig.sequencer.Start(&song.list, false, false);
    EXPECT_TRUE(rig.sequencer.IsPlaying());
    playToTheEnd(rig);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(playingAtEnd);
    EXPECT_EQ(rig.sentBytes(), (Messages{bytes("90 3C 64"), bytes("91 30 5A"), bytes("90 3C 00"),
                                         bytes("90 40 64"), bytes("91 30 00"), bytes("90 40 00"),
                                         bytes("90 43 64"), bytes("90 43 00")}));
    const std::vector<std::int32_t> ticks{0, 0, 240, 480, 480, 720, 960, 1060};
    const auto messages = rig.log->messages();
    ASSERT_EQ(messages.size(), ticks.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].time, rig.sequencer.dueTime(ticks[i])) << "message " << i;
    }
    EXPECT_EQ(rig.sequencer.PassCount(), 0);
}

TEST(Sequencer, TempoBelowTheDivisionSendsEverythingAtOnce) {
    CaptureRig rig;  // the tempo is still 0
    SongEnd end;
    end.hook(rig.sequencer);
    TestList song;
    for (int i = 0; i < 5; ++i) song.note(i * 100000, 0, 60 + i, 100, 1000);
    rig.sequencer.Start(&song.list, false, false);
    playToTheEnd(rig);
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(rig.sentBytes().size(), 10u);
}

TEST(Sequencer, EmptySlotsAreSkipped) {
    CaptureRig rig;
    SongEnd end;
    end.hook(rig.sequencer);
    TestList song;
    song.control(0, 0, 7, 100);
    song.control(10, 0, 7, 90);
    song.list.resolved = false;  // as after an earlier pass: nothing is added and nothing packed
    song.list.events.insert(song.list.events.begin(), nullptr);
    song.list.events.insert(song.list.events.begin() + 2, nullptr);
    song.list.events.push_back(nullptr);
    ASSERT_EQ(rig.sequencer.SetTempo(48000), 0);
    rig.sequencer.Start(&song.list, false, false);
    playToTheEnd(rig);
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(rig.sentBytes(), (Messages{bytes("B0 07 64"), bytes("B0 07 5A")}));

    TestList hollow;
    hollow.list.events = {nullptr, nullptr};
    rig.sequencer.Start(&hollow.list, false, false);
    EXPECT_FALSE(rig.sequencer.IsPlaying());
    EXPECT_EQ(rig.log->size(), 2u);
}

TEST(Sequencer, RepeatModeStartsEachPassRightAfterTheLastGroup) {
    CaptureRig rig;
    TestList song;
    song.control(0, 0, 7, 1);
    song.control(480, 0, 7, 2);
    song.control(960, 0, 7, 3);
    std::vector<int> passes;
    std::vector<std::size_t> sentAtRepeat;
    rig.sequencer.setOnRepeat([&](int pass) {
        passes.push_back(pass);
        sentAtRepeat.push_back(rig.log->size());
    });
    ASSERT_EQ(rig.sequencer.SetTempo(20000), 0);  // 41 microseconds a tick: 19.68 ms a group
    rig.sequencer.Start(&song.list, true, false);
    EXPECT_EQ(rig.sequencer.PassCount(), 0);
    rig.timers.advance(39ms);
    EXPECT_TRUE(passes.empty());
    rig.timers.advance(40ms);  // to 79 ms: the passes began at 39.36 ms and 78.72 ms
    EXPECT_EQ(rig.sequencer.PassCount(), 1);
    rig.sequencer.Stop();
    EXPECT_EQ(passes, (std::vector<int>{0, 1}));
    // The callback that sent a pass's last group has also sent the next pass's first.
    EXPECT_EQ(sentAtRepeat, (std::vector<std::size_t>{4, 7}));
    const auto sent = rig.sentBytes();
    ASSERT_EQ(sent.size(), 7u + 32u);
    EXPECT_EQ(Messages(sent.begin(), sent.begin() + 7),
              (Messages{bytes("B0 07 01"), bytes("B0 07 02"), bytes("B0 07 03"), bytes("B0 07 01"),
                        bytes("B0 07 02"), bytes("B0 07 03"), bytes("B0 07 01")}));
    EXPECT_EQ(rig.log->messages()[3].time, rig.log->messages()[2].time);
    EXPECT_FALSE(rig.sequencer.IsPlaying());
}

TEST(Sequencer, StopIsFinalAndNeverReportsTheEndOfTheSong) {
    CaptureRig rig;
    SongEnd end;
    end.hook(rig.sequencer);
    int repeats = 0;
    rig.sequencer.setOnRepeat([&](int) { ++repeats; });
    TestList song;
    for (int i = 0; i < 64; ++i) song.note(i * 10, i % 16, 40 + i, 100, 5);
    ASSERT_EQ(rig.sequencer.SetTempo(48000), 0);  // a group every millisecond
    for (int round = 0; round < 20; ++round) {
        rig.log->clear();
        rig.sequencer.Start(&song.list, round % 2 == 0, false);
        rig.timers.advance(std::chrono::microseconds(500 * round));
        rig.sequencer.Stop();
        EXPECT_FALSE(rig.sequencer.IsPlaying());
        const auto sent = rig.sentBytes();
        ASSERT_GE(sent.size(), 32u);
        EXPECT_EQ(Messages(sent.end() - 32, sent.end()), silenceBytes()) << "round " << round;
        rig.timers.advance(1s);
        EXPECT_EQ(rig.log->size(), sent.size()) << "sent after Stop returned, round " << round;
    }
    EXPECT_EQ(end.calls, 0);
    EXPECT_EQ(repeats, 0);
}

TEST(Sequencer, HookMayStopThePlaybackItIsCalledFrom) {
    CaptureRig rig;
    TestList song;
    song.control(0, 0, 7, 1);
    song.control(48, 0, 7, 2);
    int calls = 0;
    std::size_t sentByStop = 0;
    rig.sequencer.setOnRepeat([&](int) {
        ++calls;
        rig.sequencer.Stop();
        sentByStop = rig.log->size();
    });
    ASSERT_EQ(rig.sequencer.SetTempo(48000), 0);
    rig.sequencer.Start(&song.list, true, false);
    rig.timers.advance(1s);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(rig.sequencer.IsPlaying());
    EXPECT_EQ(rig.log->size(), sentByStop);
    EXPECT_EQ(sentByStop, 3u + 32u);
}

// A timer thread held up for 50 ms while a pass lasts 4.8 ms, and a hook that stops the song at
// the first repeat: the late callback must neither replay the missed passes in one burst nor
// call hooks after the stop.
TEST(Sequencer, LateCallbackMovesTheSongLaterAndStopEndsItsHooks) {
    CaptureRig rig;
    TestList song;
    for (int i = 0; i < 4; ++i) song.control(i * 16, 0, 7, i);  // 1.6 ms apart
    int repeats = 0;
    rig.sequencer.setOnRepeat([&](int) {
        ++repeats;
        rig.sequencer.Stop();
    });
    ASSERT_EQ(rig.sequencer.SetTempo(48000), 0);  // 100 microseconds a tick
    rig.sequencer.Start(&song.list, true, false);
    const auto start = rig.timers.now();
    rig.timers.stall(50ms);
    // The late callback sends the group it was for, and the next one is due a group later.
    EXPECT_EQ(rig.sentBytes(), (Messages{bytes("B0 07 00"), bytes("B0 07 01")}));
    EXPECT_EQ(rig.sequencer.dueTime(32), start + 50ms + 1600us);
    rig.timers.advance(1s);
    EXPECT_EQ(repeats, 1);
    const auto sent = rig.sentBytes();
    ASSERT_EQ(sent.size(), 5u + 32u);
    EXPECT_EQ(Messages(sent.begin(), sent.begin() + 5),
              (Messages{bytes("B0 07 00"), bytes("B0 07 01"), bytes("B0 07 02"), bytes("B0 07 03"),
                        bytes("B0 07 00")}));
    EXPECT_EQ(rig.log->messages()[3].time, start + 50ms + 3200us);
}

// A hold-up of a few milliseconds on a dense song is ordinary scheduling jitter: the missed groups
// go out at once and the song keeps its schedule, so that such jitter never adds up to a drift.
TEST(Sequencer, ShortHoldUpCatchesUpAndKeepsTheSchedule) {
    CaptureRig rig;
    TestList song;
    for (int i = 0; i < 8; ++i) song.control(i * 16, 0, 7, i);  // 1.6 ms apart
    ASSERT_EQ(rig.sequencer.SetTempo(48000), 0);                // 100 microseconds a tick
    rig.sequencer.Start(&song.list, false, false);
    const auto start = rig.timers.now();
    rig.timers.stall(5ms);
    EXPECT_EQ(rig.sentBytes(), (Messages{bytes("B0 07 00"), bytes("B0 07 01"), bytes("B0 07 02"),
                                         bytes("B0 07 03")}));
    EXPECT_EQ(rig.sequencer.dueTime(64), start + 6400us);
    rig.timers.advance(1s);
    ASSERT_EQ(rig.log->size(), 8u);
    EXPECT_EQ(rig.log->messages()[7].time, start + 11200us);
}

TEST(Sequencer, NoticeCollectedBeforeAStopIsNotDeliveredAfterIt) {
    CaptureRig rig;
    TestList song;
    song.control(0, 0, 7, 1);
    song.tempo(0, 480000);
    song.control(10, 0, 7, 2);
    ASSERT_EQ(rig.sequencer.SetTempo(480000), 0);  // 1 ms a tick
    rig.sequencer.Start(&song.list, true, false);
    // The callback at 10 ms starts the next pass, which sends the tempo again: a repeat notice
    // and then a tempo notice. The repeat hook stops, so the tempo hook must not hear of it.
    int repeats = 0;
    int tempos = 0;
    rig.sequencer.setOnRepeat([&](int) {
        ++repeats;
        rig.sequencer.Stop();
    });
    rig.sequencer.setOnTempo([&](std::int32_t) { ++tempos; });
    rig.timers.advance(1s);
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(tempos, 0);
    EXPECT_FALSE(rig.sequencer.IsPlaying());
}

TEST(Sequencer, EachCallbackStartsAtMostOnePass) {
    CaptureRig rig;  // the tempo is still 0: a pass takes no time at all
    TestList song;
    song.control(0, 0, 7, 1);
    song.control(10, 0, 7, 2);
    int repeats = 0;
    rig.sequencer.setOnRepeat([&](int) { ++repeats; });
    rig.sequencer.Start(&song.list, true, false);
    rig.timers.advance(10ms);
    EXPECT_GE(repeats, 5);
    EXPECT_LE(repeats, 10);
    rig.sequencer.Stop();
}

// The one test on the real timer thread, for the thread checker: the window thread stops a song
// whose callbacks run on the timer thread, and no hook of it follows the Stop.
TEST(Sequencer, StopFromAnotherThreadIsFinalOnTheRealTimerThread) {
    auto log = std::make_shared<CaptureLog>();
    std::vector<std::unique_ptr<MidiBackend>> backends;
    backends.push_back(std::make_unique<CaptureBackend>(log));
    test::RecordingSink sink;
    TimerService timers;
    MidiDevice device(std::make_unique<OutputCatalog>(std::move(backends)));
    ASSERT_TRUE(device.OpenDevice(0).ok());
    Sequencer sequencer(device, timers, sink);
    TestList song;
    song.control(0, 0, 7, 1);
    song.control(10, 0, 7, 2);
    std::atomic<bool> stopped{false};
    std::atomic<int> repeats{0};
    std::promise<void> thrice;
    sequencer.setOnRepeat([&](int) {
        EXPECT_FALSE(stopped.load()) << "a hook after Stop returned";
        if (++repeats == 3)
            thrice.set_value();
    });
    ASSERT_EQ(sequencer.SetTempo(48000), 0);  // a pass of a millisecond
    sequencer.Start(&song.list, true, false);
    thrice.get_future().wait();
    sequencer.Stop();
    stopped = true;
    const std::size_t sent = log->size();
    EXPECT_FALSE(sequencer.IsPlaying());
    std::vector<std::vector<std::uint8_t>> last;
    for (const auto& m : log->messages()) last.push_back(m.bytes);
    ASSERT_GE(last.size(), 32u);
    EXPECT_EQ(Messages(last.end() - 32, last.end()), silenceBytes());
    timers.shutdown();  // joins the timer thread: whatever was still to come has come
    EXPECT_EQ(log->size(), sent);
}

TEST(Sequencer, ResumeContinuesWithTheFirstUnsentGroup) {
    CaptureRig rig;
    TestList song;
    for (int i = 0; i < 12; ++i) song.control(i * 480, 0, 7, i);
    ASSERT_EQ(rig.sequencer.SetTempo(20000), 0);  // 20 ms a group
    rig.sequencer.Start(&song.list, false, false);
    rig.timers.advance(70ms);
    rig.sequencer.Stop();
    const int position = rig.sequencer.PlayPosition();
    EXPECT_EQ(position, 4);  // groups at 0, 19.68, 39.36 and 59.04 ms
    SongEnd end;
    end.hook(rig.sequencer);
    rig.sequencer.Start(&song.list, false, true);
    playToTheEnd(rig);
    EXPECT_EQ(end.calls, 1);
    std::vector<int> values;
    for (const auto& m : rig.sentBytes()) {
        if (m[1] == 7)
            values.push_back(m[2]);
    }
    std::vector<int> expected(12);
    for (int i = 0; i < 12; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(values, expected);
}

TEST(Sequencer, ResumingAfterTheEndPlaysFromTheTop) {
    CaptureRig rig;
    TestList song;
    song.control(0, 0, 7, 1);
    song.control(48, 0, 7, 2);
    ASSERT_EQ(rig.sequencer.SetTempo(48000), 0);
    SongEnd first;
    first.hook(rig.sequencer);
    rig.sequencer.Start(&song.list, false, false);
    playToTheEnd(rig);
    EXPECT_EQ(first.calls, 1);
    SongEnd second;
    second.hook(rig.sequencer);
    rig.sequencer.Start(&song.list, false, true);
    playToTheEnd(rig);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(rig.sentBytes(), (Messages{bytes("B0 07 01"), bytes("B0 07 02"), bytes("B0 07 01"),
                                         bytes("B0 07 02")}));
}

/// Four bars of 4/4 at 480 ticks a beat, one note a beat (keys 60, 61, ...), each a sixteenth.
struct FourBars {
    FourBars() {
        for (int beat = 0; beat < 16; ++beat) song.note(beat * 480, 0, 60 + beat, 100, 120);
    }
    TestList song;
};

TEST(Sequencer, AStartAtABarSendsThatBarsFirstGroupFirst) {
    CaptureRig rig;
    FourBars bars;
    ASSERT_EQ(rig.sequencer.SetTempo(48000), 0);  // 100 microseconds a tick
    ASSERT_TRUE(rig.sequencer.StartAt(&bars.song.list, true, 1920));
    EXPECT_EQ(rig.sentBytes(), (Messages{bytes("90 40 64")}));  // beat 4's key 64, at once
    rig.timers.advance(std::chrono::microseconds(480 * 100));
    EXPECT_EQ(rig.sentBytes().back(), bytes("90 41 64"));
    EXPECT_EQ(rig.log->messages().back().time, rig.sequencer.dueTime(2400));

    // Moved while it plays (stopped and started there): bar 3 next, and no earlier group.
    rig.sequencer.Stop();
    const std::size_t before = rig.log->size();
    ASSERT_TRUE(rig.sequencer.StartAt(&bars.song.list, true, 3840));
    EXPECT_EQ(rig.sentBytes()[before], bytes("90 44 64"));
    // A later pass starts from the top, right after the last note's end at tick 7320.
    rig.timers.advance(std::chrono::microseconds((7320 - 3840) * 100));
    const auto sent = rig.sentBytes();
    EXPECT_EQ(sent.back(), bytes("90 3C 64"));
    EXPECT_EQ(rig.sequencer.PassCount(), 1);
    rig.sequencer.Stop();
}

TEST(Sequencer, ALoopsEndIsFollowedByItsStartWithinOneTimerPeriod) {
    CaptureRig rig;
    FourBars bars;
    ASSERT_EQ(rig.sequencer.SetTempo(48000), 0);  // 100 microseconds a tick: a beat is 48 ms
    rig.sequencer.setLoop(1920, 3840);            // bar 2
    ASSERT_TRUE(rig.sequencer.Start(&bars.song.list, true, false));
    std::vector<std::uint8_t> keys;
    std::vector<Sequencer::Clock::time_point> times;
    const auto collect = [&] {
        keys.clear();
        times.clear();
        for (const auto& m : rig.log->messages()) {
            if (m.bytes.size() == 3 && m.bytes[0] == 0x90 && m.bytes[2] > 0) {
                keys.push_back(m.bytes[1]);
                times.push_back(m.time);
            }
        }
    };
    rig.timers.advance(std::chrono::milliseconds(48 * 12 + 1));  // bar 2 twice, and its first beat
    collect();
    EXPECT_EQ(keys,
              (std::vector<std::uint8_t>{60, 61, 62, 63, 64, 65, 66, 67, 64, 65, 66, 67, 64}));
    // Where bar 3 would have begun, bar 2 begins again, exactly on the beat.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], std::chrono::milliseconds(48)) << i;
    // The notes still held are let go before the passage starts again.
    const auto messages = rig.sentBytes();
    EXPECT_NE(std::find(messages.begin(), messages.end(), bytes("B0 7B 00")), messages.end());

    // Cleared, the song goes on past the passage's end.
    rig.sequencer.clearLoop();
    rig.timers.advance(std::chrono::milliseconds(48 * 4));
    collect();
    EXPECT_EQ(std::vector<std::uint8_t>(keys.end() - 4, keys.end()),
              (std::vector<std::uint8_t>{65, 66, 67, 68}));
    rig.sequencer.Stop();
}

TEST(Sequencer, ALoopOfNoLengthOrWithoutNotesLeavesTheSongAlone) {
    CaptureRig rig;
    FourBars bars;
    rig.sequencer.setLoop(500, 500);
    EXPECT_FALSE(rig.sequencer.loop());
    rig.sequencer.setLoop(490, 500);  // between two groups: nothing to repeat
    ASSERT_TRUE(rig.sequencer.Start(&bars.song.list, true, false));
    rig.timers.advance(std::chrono::milliseconds(10));  // a tempo of 0: all is due at once
    EXPECT_FALSE(rig.sequencer.loop());
    const auto sent = rig.sentBytes();
    EXPECT_NE(std::find(sent.begin(), sent.end(), bytes("90 4B 64")), sent.end());  // the last
    rig.sequencer.Stop();

    rig.sequencer.setLoop(0, 1000);
    ASSERT_TRUE(rig.sequencer.Start(&bars.song.list, true, false));
    const std::size_t before = rig.log->size();
    rig.timers.advance(std::chrono::milliseconds(10));  // one jump a callback, a callback a ms
    EXPECT_GT(rig.log->size(), before + 20);
    EXPECT_LE(rig.log->size(), before + 400);
    rig.sequencer.Stop();
}

TEST(Sequencer, RefusedTimerShowsTimerErrorAndDoesNotPlay) {
    CaptureRig rig;
    TestList song;
    song.control(0, 0, 7, 1);
    song.control(480, 0, 7, 2);
    rig.timers.shutdown();
    rig.sequencer.Start(&song.list, false, false);
    EXPECT_FALSE(rig.sequencer.IsPlaying());
    EXPECT_EQ(rig.sentBytes(), Messages{bytes("B0 07 01")});
    EXPECT_EQ(rig.sink.messages(), std::vector<std::string>{"Timer Error"});
}

// The output can go while a song plays (another output failed to open); the song must still
// stop, and a repeating one ends at the end of its pass, so that its list can be freed.
TEST(Sequencer, PlaybackThatLostItsOutputStillStops) {
    CaptureRig rig;
    auto song = std::make_unique<TestList>();
    song->control(0, 0, 7, 1);
    song->control(480, 0, 7, 2);
    ASSERT_EQ(rig.sequencer.SetTempo(500000), 0);
    rig.sequencer.Start(&song->list, true, false);
    rig.device.CloseDevice();
    rig.sequencer.Stop();
    EXPECT_FALSE(rig.sequencer.IsPlaying());
    song.reset();  // ASan reports any callback that still reads the list
    rig.timers.advance(600ms);

    TestList repeating;
    repeating.control(0, 0, 7, 1);
    repeating.control(20, 0, 7, 2);
    ASSERT_EQ(rig.sequencer.SetTempo(100000), 0);
    rig.device.OpenDevice(-1);
    rig.sequencer.Start(&repeating.list, true, false);
    rig.device.CloseDevice();
    rig.timers.advance(1s);
    EXPECT_FALSE(rig.sequencer.IsPlaying());
}

TEST(GroupSchedule, DueTimesCountFromWhereTheTempoTookEffect) {
    TestList song;
    song.control(0, 0, 7, 1);
    song.control(480, 0, 7, 2);
    song.tempo(480, 250000);
    song.control(960, 0, 7, 3);
    song.control(960, 1, 7, 3);
    song.control(961, 0, 7, 4);
    const auto groups = scheduleGroups(song.list, 500000);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].dueMicros, 0);
    EXPECT_EQ(groups[1].dueMicros, 480 * 1041);  // 500000 / 480 truncated
    EXPECT_EQ(groups[1].events.size(), 2u);
    EXPECT_EQ(groups[2].dueMicros, 480 * 1041 + 480 * 520);  // from the tempo event's group on
    EXPECT_EQ(groups[2].events.size(), 2u);
    EXPECT_EQ(groups[3].dueMicros, 480 * 1041 + 481 * 520);
}

TEST(GroupSchedule, DivisionOfZeroPlaysAs480AndSlowTicksAsNone) {
    TestList zero(0);
    zero.control(0, 0, 7, 1);
    zero.control(480, 0, 7, 2);
    EXPECT_EQ(scheduleGroups(zero.list, 500000).back().dueMicros, 480 * 1041);
    TestList fine(960);
    fine.control(0, 0, 7, 1);
    fine.control(5000, 0, 7, 2);
    EXPECT_EQ(scheduleGroups(fine.list, 959).back().dueMicros, 0);
}

}  // namespace
}  // namespace qz
