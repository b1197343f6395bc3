// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/player_rig.h"
#include "song/read_error.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

using test::PlayerRig;

/// A folder of this run's own for the songs the tests write.
const test::TempFolder& scratch() {
    static const test::TempFolder folder;
    return folder;
}

/// A tempo of 0.4 s a quarter that changes to 0.3 s at beat 2, where all four voices start.
/// Notes are a sixteenth long at 480 ticks a quarter, so a pass lasts a few tens of milliseconds.
std::string writeFixture(const std::string& name) {
    const auto path = std::filesystem::path(scratch().path()) / name;
    auto voice = [](int channel, int key) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "00 C%X 0A  83 60 9%X %02X 64  30 8%X %02X 40  00 9%X %02X 64  30 8%X %02X "
                      "40  00 FF 2F 00",
                      channel, channel, key, channel, key, channel, key + 2, channel, key + 2);
        return std::string(text);
    };
    const test::Bytes file =
        test::smf(1, 480,
                  {"00 FF 51 03 06 1A 80  83 60 FF 51 03 04 93 E0  00 FF 2F 00", voice(0, 72),
                   voice(1, 60), voice(2, 48), voice(3, 36)});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path.string();
}

class MusicBoxPlayerTest : public ::testing::Test, protected PlayerRig {
  protected:
    MusicBoxPlayerTest() { player->LoadByName(fixture); }

    /// Presses Play and runs the loop until the flow has started the arrangement.
    void play(const PlayOptions& options, bool fromJukebox) {
        player->PlayClick(options, fromJukebox);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(loop.runUntil([&] { return !player->isSettingUp(); }));
    }

    void waitUntilStopped() {
        EXPECT_TRUE(loop.runUntil([&] { return !player->isPlaying(); }));
    }

    std::string fixture = writeFixture("qz-player-fixture.mid");
};

TEST_F(MusicBoxPlayerTest, PlaySendsResetAndSetUpThenRepeatsTheArrangement) {
    play(PlayOptions{}, false);
    EXPECT_TRUE(sequencer->IsPlaying());
    EXPECT_TRUE(timer.enabled);
    EXPECT_EQ(timer.interval, 1000);
    EXPECT_EQ(player->BaseTempo(), 300000);
    EXPECT_EQ(player->PlayList().count() > 0, true);
    const auto sent = capture->messages();
    ASSERT_GE(sent.size(), 49u);
    EXPECT_EQ(sent[0].bytes, test::bytes("F0 7E 7F 09 01 F7"));
    EXPECT_EQ(sent[1].bytes[0], 0xC0);  // the set-up sequence follows, channel by channel
    loop.runFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(sequencer->IsPlaying());
    EXPECT_GE(sequencer->PassCount(), 1);
    player->StopClick();
    EXPECT_FALSE(sequencer->IsPlaying());
    EXPECT_FALSE(timer.enabled);
}

TEST_F(MusicBoxPlayerTest, JukeboxPlayIsOnePassThatReportsItsEnd) {
    std::atomic<int> ended{0};
    player->setSongEnded([&] { ++ended; });
    play(PlayOptions{}, true);
    waitUntilStopped();
    EXPECT_FALSE(sequencer->IsPlaying());
    EXPECT_EQ(ended.load(), 1);
}

TEST_F(MusicBoxPlayerTest, EveryPlayOfASongRunsAtTheSameBaseTempo) {
    PlayOptions options;
    play(options, false);
    player->StopClick();
    const std::int32_t first = player->BaseTempo();
    options.arrangement.selectSize(kMonster);
    play(options, false);
    player->StopClick();
    EXPECT_EQ(player->BaseTempo(), first);
}

TEST_F(MusicBoxPlayerTest, ASmallSongPlaysAtItsOwnTempo) {
    // A serenade written at 70 bpm in the commonest shape of a small song: a conductor track
    // with the tempo and two instruments.
    player->LoadByName(std::string(QZ_CORPUS_DIR) + "/dmp-standchen.mid");
    play(PlayOptions{}, false);
    EXPECT_EQ(player->BaseTempo(), 857142);
    EXPECT_EQ(sequencer->CurrentTempo(), 857142);
    player->StopClick();
}

TEST_F(MusicBoxPlayerTest, ChosenRolesAndSpeedHoldForOnePlayOnly) {
    // The fixture's first voice (track 1, channel 0) left out, at half speed.
    PlayOptions options;
    options.arrangement.selectSize(kNotLittle);
    options.arrangement.roleChoices = {{1, ChosenRole::Off}};
    options.arrangement.speedPercent = 50;
    const auto channelZeroNotes = [&] {
        int n = 0;
        for (const CapturedMessage& m : capture->messages())
            n += test::isNoteOn(m) && m.bytes[0] == 0x90;
        return n;
    };
    play(options, false);
    EXPECT_EQ(player->BaseTempo(), 300000);
    EXPECT_EQ(sequencer->CurrentTempo(), 600000);
    EXPECT_EQ(player->roles().channelRoles[0], -1);
    loop.runFor(std::chrono::milliseconds(600));
    EXPECT_GT(noteOnCount(), 0u);
    EXPECT_EQ(channelZeroNotes(), 0);
    // The spring slows the chosen speed further.
    for (int i = 0; i < 127; ++i) player->Timer1Timer(options);
    EXPECT_EQ(sequencer->CurrentTempo(), 600000 * 100 / 10);
    player->StopClick();

    play(PlayOptions{}, false);
    EXPECT_EQ(sequencer->CurrentTempo(), 300000);
    EXPECT_EQ(player->roles().channelRoles[0], player->classifiedRoles().channelRoles[0]);
    loop.runFor(std::chrono::milliseconds(600));
    EXPECT_GT(channelZeroNotes(), 0);
    player->StopClick();
}

TEST_F(MusicBoxPlayerTest, APlayFromAPointStartsThereAndALoopIsSetInTicks) {
    // Each voice strikes twice, a sixteenth apart: 48 ticks of 625 microseconds, 0.03 s.
    const auto firstKeys = [&](std::size_t from) {
        std::vector<int> keys;
        const auto sent = capture->messages();
        for (std::size_t i = from; i < sent.size() && keys.size() < 2; ++i) {
            if (test::isNoteOn(sent[i]))
                keys.push_back(sent[i].bytes[1]);
        }
        return keys;
    };
    PlayOptions options;
    options.arrangement.selectSize(kMicro);
    play(options, false);
    loop.runFor(std::chrono::milliseconds(40));
    const std::vector<int> fromTheTop = firstKeys(0);
    ASSERT_EQ(fromTheTop.size(), 2u);
    player->StopClick();

    options.fromSeconds = 0.03;
    options.loopSeconds.emplace(0.0, 0.03);
    const std::size_t before = capture->messages().size();
    play(options, false);
    EXPECT_EQ(firstKeys(before + 49).front(), fromTheTop[1]);  // after the reset and set-up
    EXPECT_EQ(player->tickAtSeconds(0.03, 100), 48);
    EXPECT_EQ(player->tickAtSeconds(0.03, 50), 24);
    EXPECT_DOUBLE_EQ(player->secondsAtTick(48, 100), 0.03);
    EXPECT_EQ(sequencer->loop(), (std::pair<std::int32_t, std::int32_t>{0, 48}));
    player->StopClick();
}

TEST_F(MusicBoxPlayerTest, SpringRunsDownAndStopsTheMusic) {
    play(PlayOptions{}, false);
    for (int i = 0; i < 127; ++i) player->Timer1Timer(PlayOptions{});
    EXPECT_TRUE(sequencer->IsPlaying());
    EXPECT_EQ(sequencer->CurrentTempo(), 300000 * 100 / 10);
    player->Timer1Timer(PlayOptions{});
    EXPECT_FALSE(sequencer->IsPlaying());
    EXPECT_FALSE(timer.enabled);
}

TEST_F(MusicBoxPlayerTest, VigorRestsThroughTheFirstPass) {
    PlayOptions options;
    options.vigor = true;
    options.arrangement.selectSize(kMicro);
    play(options, true);  // one pass: the pass count stays 0
    player->Timer1Timer(options);
    EXPECT_EQ(player->Spring().SpringIndex, 0);
    player->StopClick();

    sequencer->setOnRepeat([&](int) { loop.post([] {}); });  // wakes the loop when a pass begins
    play(options, false);
    player->Timer1Timer(options);
    EXPECT_EQ(player->Spring().SpringIndex, 0);
    EXPECT_TRUE(loop.runUntil([&] { return sequencer->PassCount() >= 1; }));
    player->Timer1Timer(options);  // the over-wound reserve goes in one tick
    EXPECT_EQ(player->Spring().SpringIndex, 17);
    EXPECT_EQ(sequencer->CurrentTempo(), player->BaseTempo() * 100 / 99);
    player->StopClick();
    sequencer->setOnRepeat(nullptr);
}

TEST_F(MusicBoxPlayerTest, BatteryLeavesTheSpringAlone) {
    PlayOptions options;
    options.plutoniumBattery = true;
    play(options, false);
    EXPECT_FALSE(timer.enabled);
    player->StopClick();
}

TEST_F(MusicBoxPlayerTest, RewindAfterStopResumesAndWinds) {
    play(PlayOptions{}, false);
    player->StopClick();
    player->Spring().SpringIndex = 127;
    player->WindClick();
    EXPECT_EQ(sounds.played, std::vector<std::string>{"soundWIND"});
    EXPECT_TRUE(sequencer->IsPlaying());
    EXPECT_TRUE(timer.enabled);
    EXPECT_TRUE(player->WoundWhileStopped());
    EXPECT_EQ(player->Spring().SpringIndex, 112);
    EXPECT_EQ(sequencer->CurrentTempo(), 300000 * 100 / 46);
    player->WindClick();  // while playing it only winds
    EXPECT_EQ(player->Spring().SpringIndex, 96);
    player->StopClick();
}

TEST_F(MusicBoxPlayerTest, RewindAfterAJukeboxSongEndedPlaysItAgain) {
    play(PlayOptions{}, true);
    waitUntilStopped();
    player->WindClick();
    EXPECT_TRUE(sequencer->IsPlaying());
    player->StopClick();
}

TEST_F(MusicBoxPlayerTest, LoadingTheSameFileChangesNothingAndAFailedLoadKeepsTheSong) {
    midiSong& song = player->Song();
    const anyEvent* firstEvent = song.track(0)->item(0);
    player->LoadByName(fixture);
    EXPECT_EQ(song.track(0)->item(0), firstEvent);

    const auto broken = std::filesystem::path(scratch().path()) / "qz-player-broken.mid";
    std::ofstream(broken, std::ios::binary) << "MThd";
    EXPECT_THROW(player->LoadByName(broken.string()), MidiReadError);
    EXPECT_TRUE(player->SongLoaded());
    EXPECT_EQ(&player->Song(), &song);
    EXPECT_EQ(song.path, fixture);
    EXPECT_EQ(song.track(0)->item(0), firstEvent);
    // The song still plays as it did: its Play needs nothing read again.
    player->PlayClick(PlayOptions{}, false);
    EXPECT_TRUE(loop.runUntil([&] { return sequencer->IsPlaying(); }));
    player->StopClick();
    EXPECT_THROW(player->LoadByName(broken.string()), MidiReadError);  // stopped the same
    EXPECT_TRUE(player->SongLoaded());
    EXPECT_EQ(player->Song().trackListCount(), 5);
}

TEST_F(MusicBoxPlayerTest, PlayReturnsAtOnceAndCountsAsPlayingUntilTheSongStarts) {
    player->PlayClick(PlayOptions{}, false);
    // Only the reset message has gone out; the set-up waits for the loop.
    EXPECT_EQ(capture->size(), 1u);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->isSettingUp());
    player->PlayClick(PlayOptions{}, false);  // a second Play meanwhile is refused
    EXPECT_EQ(capture->size(), 1u);
    EXPECT_TRUE(loop.runUntil([&] { return !player->isSettingUp(); }));
    EXPECT_TRUE(sequencer->IsPlaying());
    player->StopClick();
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(MusicBoxPlayerTest, StopWhileSettingUpEndsTheFlowAndNothingPlays) {
    for (const bool duringReset : {true, false}) {
        SCOPED_TRACE(duringReset ? "during the reset" : "during the set-up pass");
        capture->clear();
        player->PlayClick(PlayOptions{}, false);
        if (!duringReset) {
            // The set-up pass starts after the reset has settled.
            loop.runUntil([&] { return capture->size() > 1; });
        }
        player->StopClick();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->PlayList().count(), 0);
        loop.runFor(std::chrono::milliseconds(300));
        EXPECT_FALSE(sequencer->IsPlaying());
        for (const auto& message : capture->messages()) EXPECT_NE(message.bytes[0] & 0xF0, 0x90);
    }
}

TEST_F(MusicBoxPlayerTest, APlayWhileTheOutputOpensWaitsForItAndCanBeStopped) {
    player->setOutputOpening(true);
    player->PlayClick(PlayOptions{}, true);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(capture->size(), 0u);
    player->StopClick();
    EXPECT_FALSE(player->isPlaying());
    player->setOutputOpening(false);
    EXPECT_EQ(capture->size(), 32u);  // only the Stop's silence: the stopped Play stays stopped

    player->setOutputOpening(true);
    player->PlayClick(PlayOptions{}, true);
    player->setOutputOpening(false);
    EXPECT_EQ(capture->messages().back().bytes, test::bytes("F0 7E 7F 09 01 F7"));  // the reset
    bool ended = false;
    player->setSongEnded([&] { ended = true; });
    EXPECT_TRUE(loop.runUntil([&] { return ended; }))
        << "the waiting Play from the jukebox plays its one pass";
}

TEST_F(MusicBoxPlayerTest, SetUpPassGoesOutAtOnceWhateverTempoTheSpringLeft) {
    play(PlayOptions{}, false);
    for (int i = 0; i < 126; ++i)
        player->Timer1Timer(PlayOptions{});  // strength 10: ten times slower
    player->StopClick();
    capture->clear();
    play(PlayOptions{}, false);
    const auto sent = capture->messages();
    ASSERT_GE(sent.size(), 49u);
    // At the spent spring's tempo the set-up's 158 ticks would last 9.9 s.
    EXPECT_LT(sent[48].time - sent[1].time, std::chrono::milliseconds(100));
    EXPECT_EQ(sequencer->CurrentTempo(), player->BaseTempo());
    player->StopClick();
}

TEST_F(MusicBoxPlayerTest, LoadingWhilePlayingStopsWithoutASongEnd) {
    int ended = 0;
    player->setSongEnded([&] { ++ended; });
    play(PlayOptions{}, true);
    const std::string other = writeFixture("qz-player-other.mid");
    player->LoadByName(other);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->PlayList().count(), 0);
    loop.runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(ended, 0);
}

TEST_F(MusicBoxPlayerTest, WhileTheArrangementIsMadeAsideTheBoxStopsAtOnceAndAPlayWaitsForIt) {
    loop.holdAside();
    player->PlayClick(PlayOptions{}, false);
    ASSERT_TRUE(loop.runUntil([&] { return loop.hasHeldAside(); }));
    EXPECT_TRUE(player->isSettingUp());
    player->StopClick();
    EXPECT_FALSE(player->isPlaying());
    // The song and its play list still belong to the arrangement: what needs them waits or says
    // why it cannot be done now.
    EXPECT_FALSE(player->canPlayOn());
    EXPECT_THROW(player->exportMusicBox(ArrangementOptions{}, true), std::runtime_error);
    player->PlayClick(PlayOptions{}, false);
    EXPECT_TRUE(player->isSettingUp());
    capture->clear();
    loop.releaseAside();
    ASSERT_TRUE(loop.runUntil([&] { return !player->isSettingUp(); }));
    EXPECT_TRUE(sequencer->IsPlaying());
    // The waiting Play began afresh, with its own reset, once the arrangement was done.
    ASSERT_FALSE(capture->messages().empty());
    EXPECT_EQ(capture->messages().front().bytes, test::bytes("F0 7E 7F 09 01 F7"));
    loop.runFor(std::chrono::milliseconds(100));
    EXPECT_GT(noteOnCount(), 0u);
    player->StopClick();
}

TEST_F(MusicBoxPlayerTest, ALoadOrTheEndWhileArrangingLeavesTheOldSongToTheArrangement) {
    loop.holdAside();
    player->PlayClick(PlayOptions{}, false);
    ASSERT_TRUE(loop.runUntil([&] { return loop.hasHeldAside(); }));
    const std::string other = writeFixture("qz-player-other-while-arranging.mid");
    player->LoadByName(other);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->Song().path, other);
    const auto shown = player->arrangementNumber();
    loop.releaseAside();
    loop.runFor(std::chrono::milliseconds(300));
    // The old song's arrangement came back to nothing: no notes, nothing to show.
    EXPECT_EQ(noteOnCount(), 0u);
    EXPECT_EQ(player->arrangementNumber(), shown);
    EXPECT_TRUE(player->arrangementReport().notes.empty());
    play(PlayOptions{}, false);
    loop.runFor(std::chrono::milliseconds(100));
    EXPECT_GT(noteOnCount(), 0u);
    player->StopClick();

    // The player may go while its arrangement works: the work finishes on what it was given.
    loop.holdAside();
    player->PlayClick(PlayOptions{}, false);
    ASSERT_TRUE(loop.runUntil([&] { return loop.hasHeldAside(); }));
    player.reset();
    loop.releaseAside();
    loop.runFor(std::chrono::milliseconds(300));
}

TEST_F(MusicBoxPlayerTest, AFinishedPassCountsAsPlayingUntilItsEndIsHandled) {
    int ended = 0;
    player->setSongEnded([&] { ++ended; });
    play(PlayOptions{}, true);
    // The sequencer stops on its own thread; the player hears of it only through the loop, and
    // until then nothing may look idle (a click on Start would start a second song).
    ASSERT_TRUE(timers.runUntilIdle(std::chrono::minutes(1)));  // the timers only, not the loop
    ASSERT_FALSE(sequencer->IsPlaying());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(ended, 0);
    waitUntilStopped();
    EXPECT_EQ(ended, 1);
}

TEST_F(MusicBoxPlayerTest, JukeboxPlayOfAnEmptyArrangementEndsAtOnce) {
    // Drums only: a small box keeps nothing of them.
    const auto path = std::filesystem::path(scratch().path()) / "qz-player-drums.mid";
    const test::Bytes file = test::smf(1, 480, {"00 C9 00  00 99 24 64  60 89 24 40  00 FF 2F 00"});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    player->LoadByName(path.string());
    int ended = 0;
    player->setSongEnded([&] { ++ended; });
    play(PlayOptions{}, true);
    EXPECT_EQ(player->PlayList().count(), 0);
    EXPECT_TRUE(player->isPlaying());  // until the end reaches the jukebox
    waitUntilStopped();
    EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace qz
