// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a play list to a comb: transposition, folding, placing and the millimetres per beat.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "strip/strip_fit.h"

namespace qz {
namespace {

constexpr int kDivision = 480;

const Mechanism& box(const std::string& name) {
    const auto& all = builtInMechanisms();
    return *std::find_if(all.begin(), all.end(),
                         [&](const Mechanism& m) { return m.name == name; });
}

struct N {
    std::int32_t tick;
    int key;
    NoteRole role = NoteRole::Melody;
};

/// Notes in list order as the play list would hold them.
std::vector<StripNote> notes(std::initializer_list<N> list) {
    std::vector<StripNote> out;
    for (const N& n : list) {
        StripNote s;
        s.tick = n.tick;
        s.key = static_cast<std::uint8_t>(n.key);
        s.role = n.role;
        s.listIndex = static_cast<std::int32_t>(out.size());
        s.sourceTrack = static_cast<std::int32_t>(n.role);
        out.push_back(s);
    }
    return out;
}

/// The fitted note that was listed at `listIndex`.
const FittedNote& listed(const StripFit& fit, int listIndex) {
    return *std::find_if(fit.notes.begin(), fit.notes.end(),
                         [&](const FittedNote& n) { return n.note.listIndex == listIndex; });
}

TEST(Fit, ATuneInAnotherKeyLandsInTheCombsKey) {
    // D major, melody weighed double: down two semitones every note is on the C comb.
    const StripFit fit = fitStrip(notes({{0, 62},
                                         {480, 64},
                                         {960, 66},
                                         {1440, 67},
                                         {1920, 69},
                                         {2400, 71},
                                         {2880, 73},
                                         {3360, 74}}),
                                  box("15"), kDivision);
    EXPECT_EQ(fit.transpose, -2);
    EXPECT_EQ(fit.counts().of(NoteStatus::OnComb), 8);
    EXPECT_EQ(listed(fit, 6).key, 71);  // C#5 is B4
}

TEST(Fit, TranspositionTiesGoToTheSmallerShiftThenUpwards) {
    // C#4 reaches the comb one semitone up or down; the melody outweighs two other notes.
    EXPECT_EQ(automaticTransposition(notes({{0, 61, NoteRole::Other}}), box("15")), 1);
    EXPECT_EQ(automaticTransposition(notes({{0, 60, NoteRole::Other}}), box("15")), 0);
    EXPECT_EQ(automaticTransposition(
                  notes({{0, 61}, {0, 63, NoteRole::Bass}, {0, 66, NoteRole::Other}}), box("15")),
              1);
}

TEST(Fit, FoldingOffTheCombAndNearestKeys) {
    Mechanism twoCs = box("15");
    twoCs.keys = {60, 84};
    const FitOptions asIs{0, 10.0};
    const StripFit fit =
        fitStrip(notes({{0, 48}, {0, 96}, {0, 61}, {0, 64}}), box("15"), kDivision, asIs);
    EXPECT_EQ(listed(fit, 0).status, NoteStatus::Folded);
    EXPECT_EQ(listed(fit, 0).key, 60);
    EXPECT_EQ(listed(fit, 1).key, 84);
    EXPECT_EQ(listed(fit, 2).status, NoteStatus::OffComb);  // the comb has no C#
    EXPECT_EQ(listed(fit, 2).line, -1);
    EXPECT_EQ(listed(fit, 2).key, 61);
    EXPECT_EQ(listed(fit, 3).status, NoteStatus::OnComb);
    EXPECT_EQ(listed(fit, 3).line, 2);
    // Halfway between two comb keys of its pitch class, a note takes the higher.
    EXPECT_EQ(listed(fitStrip(notes({{0, 72}}), twoCs, kDivision, asIs), 0).key, 84);
}

TEST(Fit, ARepeatedMelodyNoteMovesToAnotherLineOfItsPitchClass) {
    // A sixteenth apart: 2.5 mm at 10 mm a beat, closer than the 7 mm gap.
    const StripFit fit =
        fitStrip(notes({{0, 72}, {120, 72}, {240, 72}}), box("15"), kDivision, {0, 10.0});
    EXPECT_EQ(listed(fit, 0).status, NoteStatus::OnComb);
    // 60 and 84 lie equally far from 72: the higher first.
    EXPECT_EQ(listed(fit, 1).status, NoteStatus::Moved);
    EXPECT_EQ(listed(fit, 1).key, 84);
    EXPECT_EQ(listed(fit, 1).line, box("15").lineOf(84));
    EXPECT_EQ(listed(fit, 2).key, 60);
    EXPECT_EQ(listed(fit, 2).status, NoteStatus::Moved);
}

TEST(Fit, ATooCloseAccompanimentNoteIsDroppedAndTheMelodyKeepsItsPlace) {
    // The other note sounds first, but the melody is placed first on both B lines.
    const StripFit fit =
        fitStrip(notes({{0, 71, NoteRole::Other}, {60, 71}, {60, 83}, {60, 71, NoteRole::Bass}}),
                 box("15"), kDivision);
    EXPECT_EQ(fit.mmPerBeat, 8.0);
    EXPECT_EQ(listed(fit, 1).status, NoteStatus::OnComb);
    EXPECT_EQ(listed(fit, 2).status, NoteStatus::OnComb);
    EXPECT_EQ(listed(fit, 3).status, NoteStatus::Merged);  // that tooth sounds already
    EXPECT_EQ(listed(fit, 0).status, NoteStatus::TooClose);
    EXPECT_EQ(listed(fit, 0).line, box("15").lineOf(71));  // where it would have gone
    const FitCounts counts = fit.counts();
    EXPECT_EQ(counts.holes(), 2);
    EXPECT_EQ(counts.melodyPlaced, counts.melodyNotes);
    // Placing order: melody, bass, other.
    EXPECT_EQ(fit.notes.back().note.role, NoteRole::Other);
}

TEST(Fit, HolesExactlyOneGapApartAreBothPunched) {
    // 7 mm at 14 mm a beat is half a beat.
    const StripFit fit = fitStrip(notes({{0, 62}, {240, 62}}), box("15"), kDivision, {0, 14.0});
    EXPECT_EQ(listed(fit, 1).status, NoteStatus::OnComb);
}

TEST(Fit, AutomaticMillimetresPerBeatIsTheFirstThatKeepsEveryMelodyNoteOnItsLine) {
    // D every half beat: 4, 5 and 6 mm at 8, 10 and 12 mm a beat move every other D to the other
    // D line, which the tune still plays but not as written; 7 mm at 14 keeps them all.
    std::vector<StripNote> halves;
    for (int i = 0; i < 9; ++i) halves.push_back(notes({{i * 240, 62}}).front());
    for (std::size_t i = 0; i < halves.size(); ++i) halves[i].listIndex = static_cast<int>(i);
    const StripFit automatic = fitStrip(halves, box("15"), kDivision, {0, std::nullopt});
    EXPECT_EQ(automatic.mmPerBeat, 14.0);
    EXPECT_EQ(automatic.counts().of(NoteStatus::OnComb), 9);
    const FitCounts at12 = fitStrip(halves, box("15"), kDivision, {0, 12.0}).counts();
    EXPECT_EQ(at12.melodyMoved, 4);
    EXPECT_EQ(at12.melodyPlaced, 9);

    // None keeps them all: the one that displaces the fewest. D every third of a beat alternates
    // lines from 12 on (one moved of each two), while at 8 and 10 more are moved or dropped.
    std::vector<StripNote> triplets;
    for (int i = 0; i < 9; ++i) triplets.push_back(notes({{i * 160, 62}}).front());
    for (std::size_t i = 0; i < triplets.size(); ++i) triplets[i].listIndex = static_cast<int>(i);
    const StripFit fewest = fitStrip(triplets, box("15"), kDivision, {0, std::nullopt});
    EXPECT_EQ(fewest.mmPerBeat, 12.0);
    EXPECT_EQ(fewest.counts().melodyMoved, 4);
    EXPECT_EQ(fewest.counts().of(NoteStatus::TooClose), 0);
    // Displacing as many at every spacing: the smallest, and the notes are placed at it.
    const StripFit crowded =
        fitStrip(notes({{0, 62}, {10, 62}, {20, 62}}), box("15"), kDivision, {0, std::nullopt});
    EXPECT_EQ(crowded.mmPerBeat, 8.0);
    EXPECT_DOUBLE_EQ(listed(crowded, 2).x, 20 + 20.0 / kDivision * 8);
}

TEST(Fit, HolesLieAlongTheStripByTheirTimeFromTheFirstNote) {
    const StripFit fit = fitStrip(notes({{240, 60}, {1200, 64}}), box("15"), kDivision, {0, 10.0});
    EXPECT_EQ(fit.firstTick, 240);
    EXPECT_DOUBLE_EQ(listed(fit, 0).x, 20.0);
    EXPECT_DOUBLE_EQ(listed(fit, 1).x, 40.0);
    EXPECT_DOUBLE_EQ(fit.length(), 60.0);
    EXPECT_DOUBLE_EQ(fitStrip({}, box("15"), kDivision).length(), 40.0);
    // 10 mm a beat at 120 beats a minute is 1200 mm a minute; 6.1 mm a turn.
    EXPECT_NEAR(*fit.crankRpm(500000), 1200 / 6.1, 1e-9);
    EXPECT_FALSE(fit.crankRpm(0));
}

TEST(Fit, TheBoxSoundsItsPlacedHolesAtTheirCombKeyPlusItsOffset) {
    Mechanism low = box("15");
    low.sounds = -12;
    const StripFit fit = fitStrip(notes({{480, 61}, {0, 48}, {0, 48}}), low, kDivision, {0, 10.0});
    const std::vector<StripNote> sounding = soundingNotes(fit);
    ASSERT_EQ(sounding.size(), 1u);  // C# is off the comb, the second C3 merged
    EXPECT_EQ(sounding[0].key, 48);  // folded to C4, which sounds an octave lower
    EXPECT_EQ(sounding[0].tick, 0);

    // A tooth plucked again ends the sound of its last pluck.
    std::vector<StripNote> held = notes({{0, 72}, {480, 72}, {480, 60}});
    for (StripNote& n : held) n.duration = 960;
    const std::vector<StripNote> plucked =
        soundingNotes(fitStrip(held, box("15"), kDivision, {0, 10.0}));
    ASSERT_EQ(plucked.size(), 3u);
    EXPECT_EQ(plucked[0].duration, 480);
    EXPECT_EQ(plucked[1].duration, 960);
    EXPECT_EQ(plucked[2].duration, 960);
}

TEST(Fit, OptionsOutOfRangeAndSongsWithoutBeats) {
    EXPECT_THROW(fitStrip({}, box("15"), kDivision, {37, std::nullopt}), StripError);
    EXPECT_THROW(fitStrip({}, box("15"), kDivision, {0, 3.9}), StripError);
    EXPECT_THROW(fitStrip({}, box("15"), 0), StripError);
    midiSong song;
    for (const std::uint16_t division : {0, 0xE728}) {
        song.division = division;
        EXPECT_THROW(checkCanLayOut(song), StripError) << division;
    }
    song.division = 96;
    EXPECT_NO_THROW(checkCanLayOut(song));
}

}  // namespace
}  // namespace qz
