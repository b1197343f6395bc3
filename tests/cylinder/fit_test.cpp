// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting notes to a drum: which tooth takes a pin, the seam, and the rules shared with strips.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cylinder/cylinder_fit.h"
#include "strip/comb_keys.h"

namespace qz {
namespace {

constexpr int kDivision = 480;
constexpr std::int32_t kTempo = 500000;  // a beat each half second: 960 ticks a second

/// Two teeth of C5 and one of D5; a turn of 4 s, 0.5 s to recover.
Comb smallComb() {
    Comb c = builtInCombs().front();
    c.name = "small";
    c.keys = {72, 72, 74};
    c.turn = 4;
    c.recover = 0.5;
    return c;
}

StripNote note(double seconds, int key, NoteRole role = NoteRole::Melody, int listIndex = 0) {
    StripNote n;
    n.tick = static_cast<std::int32_t>(seconds * 960 + 0.5);
    n.duration = 240;
    n.key = static_cast<std::uint8_t>(key);
    n.velocity = 100;
    n.role = role;
    n.listIndex = listIndex;
    return n;
}

struct Fate {
    std::string status;
    int tooth;
};

std::vector<Fate> fates(const CylinderFit& fit) {
    std::vector<Fate> all;
    for (const PinNote& n : fit.notes) all.push_back({pinStatusName(n.status), n.tooth});
    return all;
}

void expectFates(const CylinderFit& fit, const std::vector<Fate>& expected) {
    const std::vector<Fate> got = fates(fit);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].status, expected[i].status) << "note " << i;
        EXPECT_EQ(got[i].tooth, expected[i].tooth) << "note " << i;
    }
}

TEST(CylinderFit, ADuplicateToothTakesThePinWhenItHasRestedLongest) {
    // In time order: both rested (the lower takes it), the first still ringing, the first rested
    // exactly `recover`, both busy, the same time as a pin (another part's note), and the second
    // tooth rested longer than the first.
    const std::vector<StripNote> notes{note(0, 72),   note(0.25, 72),
                                      note(0.5, 72), note(0.6, 72),
                                      note(2.0, 72), note(0.5, 72, NoteRole::Other)};
    const CylinderFit fit = fitCylinder(notes, smallComb(), kDivision, kTempo, {0, {}});
    expectFates(fit, {{"on-comb", 0},
                      {"on-comb", 1},
                      {"on-comb", 0},
                      {"too-close", 0},
                      {"on-comb", 1},
                      {"merged", 0}});
    EXPECT_DOUBLE_EQ(fit.notes[4].angle, 180.0);
    EXPECT_EQ(fit.counts().pins(), 4);
    EXPECT_EQ(fit.counts().melodyNotes, 5);
    EXPECT_EQ(fit.counts().melodyPinned, 4);
}

TEST(CylinderFit, TheSeamStaysClearAndRestCountsRoundTheDrum) {
    // The turn less the seam ends at 3.5 s: a pin there is `recover` before the first one; one
    // later is beyond. The melody's last pins struck the teeth a turn before the bass's first
    // note: tooth 0 (its pin at 3.0 s) has rested 1 s by then, tooth 1 (at 3.5 s) only 0.5 s.
    const std::vector<StripNote> notes{
        note(0.2, 74), note(3.0, 72), note(3.5, 72), note(3.6, 74), note(0, 72, NoteRole::Bass),
    };
    const CylinderFit fit = fitCylinder(notes, smallComb(), kDivision, kTempo, {0, {}});
    expectFates(fit,
                {{"on-comb", 2}, {"on-comb", 0}, {"on-comb", 1}, {"beyond", 2}, {"on-comb", 0}});
    EXPECT_DOUBLE_EQ(fit.lastSecond(), 3.5);
    EXPECT_DOUBLE_EQ(fit.notes[2].angle, 315.0);
    EXPECT_EQ(fit.counts().of(PinStatus::Beyond), 1);

    const CylinderFit longer = fitCylinder(notes, smallComb(), kDivision, kTempo, {0, 8.0});
    EXPECT_EQ(longer.counts().of(PinStatus::Beyond), 0);
    EXPECT_DOUBLE_EQ(longer.notes[2].angle, 157.5);
}

TEST(CylinderFit, TranspositionAndFoldingOverTheDistinctKeys) {
    // C major scale a tone too low for a C comb: +2 lands all of it; a key with no pitch class
    // on the comb is off it, one an octave below the comb is folded up.
    std::vector<StripNote> notes;
    for (const int k : {70, 72, 74, 75, 77, 79, 81, 82}) notes.push_back(note(notes.size(), k));
    const CylinderFit fit = fitCylinder(notes, builtInCombs().front(), kDivision, kTempo, {});
    EXPECT_EQ(fit.transpose, 2);
    EXPECT_EQ(fit.counts().of(PinStatus::OnComb), 8);

    const CylinderFit fixed = fitCylinder({note(0, 49), note(1, 60), note(2, 98)},
                                          builtInCombs().front(), kDivision, kTempo, {0, {}});
    EXPECT_EQ(fixed.notes[0].status, PinStatus::OffComb);
    EXPECT_EQ(fixed.notes[0].tooth, -1);
    EXPECT_EQ(fixed.notes[1].status, PinStatus::Folded);
    EXPECT_EQ(fixed.notes[1].key, 72);
    EXPECT_EQ(fixed.notes[2].key, 86);
}

TEST(StripNotes, SharedRules) {
    const std::vector<int> comb{60, 67, 72, 84};
    EXPECT_EQ(foldOntoComb(66, comb), std::nullopt);
    EXPECT_EQ(foldOntoComb(48, comb), 60);
    EXPECT_EQ(foldOntoComb(55, comb), 67);
    EXPECT_EQ(foldOntoComb(96, comb), 84);
    EXPECT_EQ(foldOntoComb(78, std::vector<int>{66, 90}), 90);  // as near: the higher

    // One melody note (weight 2) on the comb at t = -1 or t = +1 only: the tie goes up.
    const std::vector<StripNote> notes{note(0, 61)};
    EXPECT_EQ(bestTransposition(notes, combKeySet(std::vector<int>{60, 62}), 36), 1);
    EXPECT_EQ(bestTransposition(notes, combKeySet(std::vector<int>{58, 60}), 36), -1);

    // The top line: the highest note at each tick, drums set aside, ties all melody.
    std::vector<StripNote> chord{note(0, 60, NoteRole::Other), note(0, 64, NoteRole::Other),
                                note(0, 64, NoteRole::Other), note(0, 90, NoteRole::Other),
                                note(1, 50, NoteRole::Bass)};
    chord[3].channel = 9;
    markTopLine(chord);
    std::vector<std::string> roles;
    for (const StripNote& n : chord) roles.push_back(roleName(n.role));
    EXPECT_EQ(roles, (std::vector<std::string>{"other", "melody", "melody", "other", "melody"}));
}

}  // namespace
}  // namespace qz
