// SPDX-License-Identifier: GPL-3.0-or-later
// Playing with a paper-strip box sends exactly what the strip holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/player_rig.h"
#include "song/smf_reader.h"
#include "strip/strip_outputs.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

/// A scale on C with a C# the combs lack and a quickly repeated C5 that moves to other lines, a
/// sixteenth a note at 240 beats a minute: three quarters of a second.
std::string writeTune(const test::TempFolder& folder) {
    std::string events = "00 FF 51 03 03 D0 90 ";
    for (const int key : {60, 62, 64, 65, 67, 69, 71, 72, 72, 72, 61, 60}) {
        char note[64];
        std::snprintf(note, sizeof note, "00 90 %02X 64 18 80 %02X 40 ", key, key);
        events += note;
    }
    const test::Bytes file = test::smf(0, 96, {events + "00 FF 2F 00"});
    const std::string path = folder.path() + "tune.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

using Sent = std::vector<std::pair<int, int>>;  // channel, key

/// What the strip's MIDI file plays, note by note.
Sent stripFileNotes(const std::string& path, const PaperStripBox& box) {
    midiSong song;
    load(song, path);
    const SongRoles roles = classifyTracks(song);
    PlayListOwner owner(song);
    const ByteSink file = stripMidi(makePaperStrip(song, owner.list(), roles, {}, box));
    midiSong played;
    loadFromMemory(played, file, "strip.mid");
    // Reading puts each channel of the format 0 file on a track of its own.
    std::vector<std::tuple<std::int32_t, int, int>> notes;
    for (const auto& track : played.tracks) {
        for (const anyEvent* e : track->events) {
            if (e->kind() == kNoteOn)
                notes.emplace_back(e->tick, channel(*e), static_cast<const NoteOnEvent&>(*e).key);
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    Sent sent;
    for (const auto& [tick, ch, key] : notes) sent.emplace_back(ch, key);
    return sent;
}

class StripPlayback : public ::testing::Test, protected test::PlayerRig {};

TEST_F(StripPlayback, PlayWithABoxSendsExactlyTheStripsNotes) {
    const test::TempFolder folder;
    const std::string tune = writeTune(folder);
    Mechanism low = builtInMechanisms().front();
    low.sounds = -12;  // a comb that sounds an octave below its labels
    PlayOptions options;
    options.paperStrip = PaperStripBox{low, {}};
    const Sent expected = stripFileNotes(tune, *options.paperStrip);
    ASSERT_EQ(expected.size(), 11u);  // C# is off the comb

    player->LoadByName(tune);
    player->PlayClick(options, true);
    ASSERT_TRUE(loop.runUntil([&] { return !player->isPlaying(); }));
    Sent sent;
    const auto messages = capture->messages();
    ASSERT_GT(messages.size(), 49u);  // the reset and the set-up pass first
    for (std::size_t i = 49; i < messages.size(); ++i) {
        if (test::isNoteOn(messages[i]))
            sent.emplace_back(messages[i].bytes[0] & 0x0F, messages[i].bytes[1]);
    }
    EXPECT_EQ(sent, expected);

    // Without the box the same song plays its arrangement, every note of it.
    capture->clear();
    player->PlayClick(PlayOptions{}, true);
    ASSERT_TRUE(loop.runUntil([&] { return !player->isPlaying(); }));
    EXPECT_EQ(noteOnCount(), 12u);
}

TEST_F(StripPlayback, ACrankedBoxPlaysAtTheSongsTempoAndWindsNothing) {
    const test::TempFolder folder;
    const std::string tune = writeTune(folder);
    PlayOptions options;
    options.paperStrip = PaperStripBox{builtInMechanisms().front(), {}};
    options.crank = true;
    player->LoadByName(tune);
    player->PlayClick(options, false);
    ASSERT_TRUE(loop.runUntil([&] { return !player->isSettingUp(); }));
    EXPECT_TRUE(sequencer->IsPlaying());
    EXPECT_FALSE(timer.enabled);  // no spring runs down
    EXPECT_EQ(sequencer->CurrentTempo(), 250000);
    player->Timer1Timer(options);
    EXPECT_EQ(sequencer->CurrentTempo(), 250000);
    player->StopClick();

    // The key winds nothing; after a stop the crank turns on at the same speed.
    player->WindClick();
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(sequencer->IsPlaying());
    EXPECT_FALSE(timer.enabled);
    EXPECT_EQ(sequencer->CurrentTempo(), 250000);
    player->StopClick();
}

}  // namespace
}  // namespace qz
