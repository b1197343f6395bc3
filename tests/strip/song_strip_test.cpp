// SPDX-License-Identifier: GPL-3.0-or-later
// Songs made into strips: their own keys reach the comb, and the tune of a song without a melody
// track is its top line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "arrange/arrangement.h"
#include "song/smf_reader.h"
#include "strip/strip_outputs.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

const Mechanism& box(const std::string& name) {
    const auto& all = builtInMechanisms();
    return *std::find_if(all.begin(), all.end(),
                         [&](const Mechanism& m) { return m.name == name; });
}

/// Note events of channel 0 one after another: each a quarter (division 96), `keys` sounding
/// together at each step.
std::string quarters(const std::vector<std::vector<int>>& steps) {
    std::string events;
    char text[32];
    for (const std::vector<int>& chord : steps) {
        for (const int key : chord) {
            std::snprintf(text, sizeof text, "00 90 %02X 64 ", key);
            events += text;
        }
        for (std::size_t i = 0; i < chord.size(); ++i) {
            std::snprintf(text, sizeof text, "%s 80 %02X 40 ", i == 0 ? "60" : "00", chord[i]);
            events += text;
        }
    }
    return events + "00 FF 2F 00";
}

std::string written(const test::TempFolder& folder, const test::Bytes& file) {
    const std::string path = folder.path() + "song.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

/// Note keys on the C-major comb of the 15-note box, its whole range.
const std::vector<int> kCMajor{60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84};

TEST(SongStrip, ATuneInCThatFitsTheCombLandsOnItUnchanged) {
    // A conductor track and the tune, the commonest small song: up the comb and down again.
    std::vector<std::vector<int>> tune;
    for (const int key : kCMajor) tune.push_back({key});
    for (auto it = kCMajor.rbegin() + 1; it != kCMajor.rend(); ++it) tune.push_back({*it});
    const test::TempFolder folder;
    midiSong song;
    load(song,
         written(folder, test::smf(1, 96,
                                   {"00 FF 51 03 09 27 C0 00 FF 58 04 04 02 18 08 00 FF 2F 00",
                                    quarters(tune)})));
    const SongRoles roles = classifyTracks(song);
    PlayListOwner owner(song);
    const PaperStrip strip = makePaperStrip(song, owner.list(), roles, {}, {box("15"), {}});
    const StripFit& fit = strip.fit;
    EXPECT_EQ(fit.transpose, 0);
    EXPECT_EQ(fit.mmPerBeat, 8.0);
    const FitCounts counts = fit.counts();
    EXPECT_EQ(counts.notes, 29);
    EXPECT_EQ(counts.of(NoteStatus::OnComb), 29);
    // With no melody track the tune is the top line: every note of this one.
    EXPECT_EQ(counts.melodyNotes, 29);
    for (const FittedNote& n : fit.notes) EXPECT_EQ(n.key, n.note.key) << n.note.tick;
    // Its high point stays where it is, on the comb's top line.
    const auto top = std::max_element(fit.notes.begin(), fit.notes.end(),
                                      [](const auto& a, const auto& b) { return a.key < b.key; });
    EXPECT_EQ(top->key, 84);
    EXPECT_EQ(top->line, 14);
    // Bars of four beats, from the first note.
    ASSERT_GE(strip.barTicks.size(), 8u);
    EXPECT_EQ(strip.barTicks[0], 0);
    EXPECT_EQ(strip.barTicks[1], 384);
}

TEST(SongStrip, TheTopLineOfAOneTrackPianoIsItsTune) {
    // Melody over chords in one track: the arrangement rolls the chord notes ahead of the beat,
    // and the top line keeps its place on the comb whatever goes.
    const std::vector<std::vector<int>> piano{{48, 64, 67, 72}, {55, 62, 67, 71}, {48, 64, 67, 72},
                                              {53, 65, 69, 74}, {48, 64, 67, 76}, {55, 62, 65, 79},
                                              {48, 64, 67, 84}};
    const test::TempFolder folder;
    midiSong song;
    load(song, written(folder, test::smf(0, 96, {"00 C0 00 " + quarters(piano)})));
    const SongRoles roles = classifyTracks(song);
    PlayListOwner owner(song);
    const PaperStrip strip = makePaperStrip(song, owner.list(), roles, {}, {box("15"), {}});
    std::vector<int> tune;
    for (const FittedNote& n : strip.fit.notes) {
        if (n.note.role == NoteRole::Melody && isPlaced(n.status) && n.key == n.note.key)
            tune.push_back(n.key);
    }
    for (const int key : {72, 71, 74, 76, 79, 84})
        EXPECT_NE(std::find(tune.begin(), tune.end(), key), tune.end()) << key;
    EXPECT_EQ(strip.fit.transpose, 0);
    EXPECT_EQ(strip.fit.counts().melodyPlaced, strip.fit.counts().melodyNotes)
        << stripCsv(strip.fit);
}

TEST(SongStrip, TheTopLineIsTheHighestNoteOffTheDrumChannelAtEachTick) {
    const test::TempFolder folder;
    midiSong song;
    load(song, written(folder, test::smf(0, 480, {quarters({{60}})})));
    const SongRoles roles = classifyTracks(song);
    PlayListOwner owner(song);
    midiTrack& list = owner.list();
    struct Listed {
        std::int32_t tick;
        int channel;
        int key;
        NoteRole role;
    };
    const std::vector<Listed> listed{
        {0, 0, 64, NoteRole::Other},    {0, 0, 72, NoteRole::Melody},
        {0, 9, 84, NoteRole::Other},    {0, 1, 60, NoteRole::Other},
        {480, 0, 67, NoteRole::Melody}, {480, 1, 67, NoteRole::Melody},
        {480, 0, 55, NoteRole::Other},  {960, 9, 42, NoteRole::Other}};  // a drum alone is no tune
    for (const Listed& l : listed) {
        auto note = std::make_unique<NoteOnEvent>(l.tick, l.channel);
        note->key = static_cast<std::uint8_t>(l.key);
        note->velocity = 100;
        note->duration = 240;
        note->sourceTrack = -1;
        list.add(note.release());
    }
    const std::vector<StripNote> notes = stripNotesOf(list, roles);
    ASSERT_EQ(notes.size(), listed.size());
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].role, listed[i].role) << i;
}

}  // namespace
}  // namespace qz
