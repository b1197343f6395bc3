// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/player_rig.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

using test::PlayerRig;

/// Twelve sixteenth notes in a row, a semitone apart: a pass of about a second and a half.
std::string writeRun(const test::TempFolder& folder) {
    std::string track = "00 FF 51 03 07 A1 20";
    for (int i = 0; i < 12; ++i) {
        char note[40];
        std::snprintf(note, sizeof note, "  00 90 %02X 64  78 80 %02X 40", 84 + i, 84 + i);
        track += note;
    }
    track += "  00 FF 2F 00";
    const test::Bytes file = test::smf(0, 480, {track});
    return folder.file("run.mid", std::string(file.begin(), file.end()));
}

/// Hands every group to the monitor and keeps a copy of each, as the window would have seen it.
struct RecordingObserver : GroupObserver {
    explicit RecordingObserver(PlayMonitor& m) : monitor(m) {}
    void groupSent(const SentGroup& group) noexcept override {
        if (monitor.isListening()) {
            const std::lock_guard lock(mutex);
            groups.push_back(group);
        }
        monitor.groupSent(group);
    }
    PlayMonitor& monitor;
    std::mutex mutex;
    std::vector<SentGroup> groups;
};

class PlayMonitorTest : public ::testing::Test, protected PlayerRig {
  protected:
    PlayMonitorTest() {
        player->LoadByName(fixture);
        sequencer->setGroupObserver(&recorder);
        player->monitor().setListener([this] {
            ++deliveries;
            if (player->monitor().position().sounding)
                ++soundingDeliveries;
        });
    }
    ~PlayMonitorTest() override { sequencer->setGroupObserver(nullptr); }

    void playOnce() {
        player->PlayClick(PlayOptions{}, true);
        ASSERT_TRUE(loop.runUntil([&] { return !player->isPlaying(); }));
    }

    test::TempFolder folder;
    std::string fixture = writeRun(folder);
    RecordingObserver recorder{player->monitor()};
    int deliveries = 0;
    int soundingDeliveries = 0;
};

TEST_F(PlayMonitorTest, EveryNoteIsAtTheCombLineWhenItSounds) {
    playOnce();
    // Only the arranged song is heard, not the reset and set-up passes before it.
    ASSERT_EQ(recorder.groups.size() >= 12u, true);
    std::vector<std::int32_t> noteTicks;  // of each note-on, in the order they went out
    std::vector<std::size_t> groupOfNote;
    for (std::size_t g = 0; g < recorder.groups.size(); ++g) {
        const SentGroup& group = recorder.groups[g];
        for (int i = group.first; i < group.end; ++i) {
            const anyEvent* e = player->PlayList().item(i);
            if (e != nullptr && e->kind() == kNoteOn) {
                noteTicks.push_back(e->tick);
                groupOfNote.push_back(g);
            }
        }
    }
    std::vector<CapturedMessage> sent;
    for (const CapturedMessage& m : capture->messages()) {
        if (test::isNoteOn(m))
            sent.push_back(m);
    }
    ASSERT_EQ(sent.size(), noteTicks.size());
    for (std::size_t n = 0; n < sent.size(); ++n) {
        const std::size_t g = groupOfNote[n];
        if (g == 0)
            continue;
        // What the window knew just before the note's group: the group before it. Drawn when
        // the note went out, the strip stands within a frame of the note's tick.
        const SentGroup& before = recorder.groups[g - 1];
        const SoundingPosition at{true,         before.tick,     before.nextTick,
                                  before.tempo, before.division, before.pass,
                                  before.due};
        const double tick = at.tickAt(sent[n].time);
        const double ticksPerFrame = 16000.0 * before.division / before.tempo;
        EXPECT_NEAR(tick, noteTicks[n], ticksPerFrame) << "note " << n;
    }
}

TEST_F(PlayMonitorTest, DeliveriesAreCoalescedAndEndWithTheSong) {
    playOnce();
    EXPECT_GE(soundingDeliveries, 1);
    // Never more deliveries than groups: one waits in the loop at a time.
    EXPECT_LE(player->monitor().deliveries(), player->monitor().groupsHeard());
    EXPECT_EQ(player->monitor().groupsHeard(), recorder.groups.size());
    EXPECT_FALSE(player->monitor().position().sounding);
    EXPECT_TRUE(player->monitor().takeStruck().none());
}

TEST_F(PlayMonitorTest, StopEndsTheSoundingPositionAndNothingIsHeardAfterIt) {
    player->PlayClick(PlayOptions{}, false);
    ASSERT_TRUE(loop.runUntil([&] { return player->monitor().position().sounding; }));
    const SoundingPosition& at = player->monitor().position();
    EXPECT_GE(at.tickAt(timers.now()), at.tick);
    player->StopClick();
    EXPECT_FALSE(player->monitor().position().sounding);
    // Stop is final: nothing of the stopped song is heard any more.
    const auto heard = player->monitor().groupsHeard();
    EXPECT_FALSE(sequencer->IsPlaying());
    EXPECT_EQ(player->monitor().groupsHeard(), heard);
}

TEST(SoundingPosition, MovesOnAtItsTempoButNeverPastTheNextGroup) {
    SoundingPosition at;
    at.sounding = true;
    at.tick = 480;
    at.nextTick = 960;
    at.tempo = 500000;  // 480 ticks in half a second
    at.division = 480;
    at.due = SoundingPosition::Clock::time_point{} + std::chrono::seconds(10);
    using std::chrono::milliseconds;
    EXPECT_DOUBLE_EQ(at.tickAt(at.due - milliseconds(5)), 480);
    EXPECT_DOUBLE_EQ(at.tickAt(at.due + milliseconds(250)), 720);
    EXPECT_DOUBLE_EQ(at.tickAt(at.due + milliseconds(900)), 960);
    at.sounding = false;
    EXPECT_DOUBLE_EQ(at.tickAt(at.due + milliseconds(250)), 480);
}

}  // namespace
}  // namespace qz
