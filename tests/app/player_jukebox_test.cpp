// SPDX-License-Identifier: GPL-3.0-or-later
// The jukebox through the real player: loads, the start timer, single passes into the capturing
// output and the advance after each song's end, on the event loop of the command line.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/player_jukebox.h"
#include "app/player_rig.h"
#include "arrange/arrangement_options.h"
#include "playback/capture_output.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/output_catalog.h"
#include "playback/sequencer.h"
#include "playback/timer_service.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

using test::PlayerRig;

/// A song named by its first track, two short notes of `key` on `channel` (9 is the drums).
std::string songFile(const test::TempFolder& folder, const std::string& name, int channel,
                     int key) {
    char notes[160];
    std::snprintf(notes, sizeof notes,
                  "00 9%X %02X 64  30 8%X %02X 40  00 9%X %02X 64  30 8%X %02X 40  00 FF 2F 00",
                  channel, key, channel, key, channel, key, channel, key);
    char title[64];
    std::snprintf(title, sizeof title, "00 FF 03 %02X", static_cast<unsigned>(name.size()));
    std::string titleEvent = title;
    for (char c : name) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned char>(c));
        titleEvent += byte;
    }
    const test::Bytes file =
        test::smf(1, 480, {titleEvent + "  00 FF 51 03 07 A1 20  00 FF 2F 00", notes});
    return folder.file(name + ".mid", std::string(file.begin(), file.end()));
}

class PlayerJukeboxTest : public ::testing::Test, protected PlayerRig {
  protected:
    PlayerJukeboxTest() {
        jukebox = std::make_unique<PlayerJukebox>(
            *player, loop, [this] { return options; },
            [this](const std::string& path, const std::string& message) {
                errors.push_back(path + ": " + message);
            });
        jukebox->setSongStarting([this](const std::string& path) {
            started.push_back(path);
            notesBeforeStart.push_back(noteOnCount());
            status.push_back(jukebox->jukebox().statusText());
        });
    }

    /// Runs the loop until the queue is played out and nothing plays or waits to start.
    bool runUntilIdle() {
        return loop.runUntil([&] {
            return !player->isPlaying() && !jukebox->startPending() &&
                   jukebox->jukebox().queue().empty();
        });
    }

    test::TempFolder folder;
    PlayOptions options;
    std::unique_ptr<PlayerJukebox> jukebox;
    std::vector<std::string> started;
    std::vector<std::size_t> notesBeforeStart;
    std::vector<std::string> status;
    std::vector<std::string> errors;
};

TEST_F(PlayerJukeboxTest, PlaysTheQueueSongAfterSongAndSkipsWhatCannotBeRead) {
    const std::string first = songFile(folder, "Alpha", 0, 72);
    const std::string second = songFile(folder, "Beta", 0, 74);
    const std::string missing = folder.path() + "missing.mid";
    jukebox->jukebox().queue().replace({first, missing, second});

    EXPECT_EQ(jukebox->jukebox().StartHead(), 0);
    EXPECT_TRUE(jukebox->startPending());
    EXPECT_TRUE(jukebox->jukebox().enabledActions().start);  // idle until the timer fires
    ASSERT_TRUE(runUntilIdle());

    EXPECT_EQ(started, (std::vector<std::string>{first, second}));
    EXPECT_EQ(errors, (std::vector<std::string>{missing + ": Cannot open file \"" + missing +
                                                "\". No such file or directory."}));
    ASSERT_EQ(notesBeforeStart.size(), 2u);
    EXPECT_EQ(notesBeforeStart[0], 0u);
    EXPECT_GT(notesBeforeStart[1], 0u);             // the first song sounded before the
    EXPECT_GT(noteOnCount(), notesBeforeStart[1]);  // second, which sounded too
    EXPECT_EQ(status[0], "");  // the status line shows a song once its Play has begun
    EXPECT_EQ(jukebox->jukebox().statusText(), "End of queue");
    EXPECT_FALSE(jukebox->jukebox().enabledActions().start);  // nothing left to start
}

TEST_F(PlayerJukeboxTest, InTheSecondBetweenSongsTheBoxPlaysAndItsPlayOrStopEndsTheQueue) {
    const std::string first = songFile(folder, "Alpha", 0, 72);
    const std::string second = songFile(folder, "Beta", 0, 74);
    const std::string third = songFile(folder, "Gamma", 0, 76);
    jukebox->jukebox().queue().replace({first, second, third});
    jukebox->jukebox().StartHead();
    ASSERT_TRUE(jukebox->startPending());
    EXPECT_TRUE(jukebox->canStop());
    EXPECT_FALSE(jukebox->canPlay());

    // Once the first has ended, the second waits its second: the box's Play (its Space key) then
    // stops the queue, as its Stop would. Nothing starts; the second stays at the head.
    ASSERT_TRUE(loop.runUntil([&] { return started.size() == 1 && jukebox->startPending(); }));
    EXPECT_EQ(jukebox->jukebox().statusText(), "Next: Beta in 1 s");
    EXPECT_TRUE(jukebox->canStop());
    EXPECT_FALSE(jukebox->canPlay());
    jukebox->playPressed();
    EXPECT_FALSE(jukebox->startPending());
    EXPECT_FALSE(jukebox->canStop());
    EXPECT_TRUE(jukebox->canPlay());
    EXPECT_FALSE(player->isPlaying());
    loop.runFor(2 * Jukebox::kStartDelay);
    EXPECT_EQ(started, std::vector<std::string>{first});
    EXPECT_EQ(jukebox->jukebox().queue().texts(), (std::vector<std::string>{second, third}));

    // Stop in the wait does the same.
    jukebox->jukebox().StartHead();
    ASSERT_TRUE(jukebox->startPending());
    jukebox->stopPressed();
    EXPECT_FALSE(jukebox->startPending());
    EXPECT_FALSE(jukebox->canStop());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(jukebox->jukebox().queue().texts(), (std::vector<std::string>{second, third}));
}

TEST_F(PlayerJukeboxTest, ASongWithNothingToPlayCountsAsEndedAtOnce) {
    const std::string drums = songFile(folder, "Drums", 9, 36);
    const std::string tune = songFile(folder, "Tune", 0, 72);
    options.arrangement.selectSize(kMicro);
    jukebox->jukebox().queue().replace({drums, tune});
    jukebox->jukebox().StartHead();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(started, (std::vector<std::string>{drums, tune}));
    EXPECT_EQ(notesBeforeStart, (std::vector<std::size_t>{0, 0}));
    EXPECT_GT(noteOnCount(), 0u);
}

TEST_F(PlayerJukeboxTest, StatusLineNamesTheSongWhilePlaying) {
    const std::string song = songFile(folder, "Waltz", 0, 72);
    jukebox->jukebox().queue().replace({song});
    jukebox->jukebox().StartHead();
    ASSERT_TRUE(loop.runUntil([&] { return player->isPlaying(); }));
    EXPECT_EQ(jukebox->jukebox().statusText(), "Playing Waltz.mid <Waltz>");
    EXPECT_FALSE(jukebox->jukebox().enabledActions().start);
    ASSERT_TRUE(runUntilIdle());
}

}  // namespace
}  // namespace qz
