// SPDX-License-Identifier: GPL-3.0-or-later
// The strip for a cutter: the PDF's pieces on the machine's bed, holes where the PDF has them,
// and the single-stroke letters.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "strip/strip_cutter.h"

namespace qz {
namespace {

/// 60 notes over 44 beats at 16 mm a beat on the 20-note strip: three pieces on A4.
PaperStrip cutterStrip() {
    const Mechanism& m = builtInMechanisms()[1];
    std::vector<StripNote> notes;
    for (int i = 0; i < 60; ++i) {
        StripNote n;
        n.tick = i * 360;
        n.key = static_cast<std::uint8_t>(m.keys[static_cast<std::size_t>(i * 7) % m.keys.size()]);
        n.velocity = 100;
        n.duration = 200;
        n.listIndex = i;
        notes.push_back(n);
    }
    PaperStrip strip;
    strip.fit = fitStrip(notes, m, 480, {0, 16.0});
    strip.title = "Cutter";
    strip.channelRoles.fill(-1);
    return strip;
}

TEST(Cutter, ThePdfsPiecesStackedOnTheBedWithEveryHoleWhereThePdfHasIt) {
    const PaperStrip strip = cutterStrip();
    const Mechanism& m = strip.fit.mechanism;
    const HolesAlong holes(strip.fit);
    const PrintLayout pdf = layoutForPrinting(strip.fit, holes, Paper::A4);
    // A bed for two pieces: the third goes on a second bed.
    const CutterDrawing drawing = cutterDrawing(strip, Paper::A4, {300, 150});
    ASSERT_EQ(drawing.pieces.size(), pdf.pieces.size());
    ASSERT_EQ(drawing.pieces.size(), 3u);
    EXPECT_EQ(drawing.cuts.size(), 3u);
    std::size_t hole = 0;
    for (std::size_t i = 0; i < drawing.pieces.size(); ++i) {
        const CutterPiece& placed = drawing.pieces[i];
        EXPECT_DOUBLE_EQ(placed.piece.from, pdf.pieces[i].piece.from);
        EXPECT_DOUBLE_EQ(placed.piece.to, pdf.pieces[i].piece.to);
        EXPECT_EQ(placed.bed, i < 2 ? 0 : 1);
        EXPECT_DOUBLE_EQ(placed.left, i < 2 ? 0 : 320);
        EXPECT_DOUBLE_EQ(placed.top, i < 2 ? i * (m.width + 5) : 0);
        for (const std::size_t n : holes.within(placed.piece, i + 1 == drawing.pieces.size())) {
            const FittedNote& note = strip.fit.notes[n];
            ASSERT_LT(hole, drawing.holes.size());
            EXPECT_NEAR(drawing.holes[hole].x, placed.left + note.x - placed.piece.from, 1e-9);
            EXPECT_NEAR(drawing.holes[hole].y, placed.top + m.lineOffset(note.line), 1e-9);
            EXPECT_DOUBLE_EQ(drawing.holes[hole].diameter, m.hole);
            ++hole;
        }
    }
    EXPECT_EQ(hole, drawing.holes.size());
    EXPECT_DOUBLE_EQ(drawing.width, 620);
    EXPECT_DOUBLE_EQ(drawing.height, 150);
}

TEST(Cutter, AShortBedCutsShorterPiecesAndANarrowOneIsRefused) {
    const PaperStrip strip = cutterStrip();
    const CutterDrawing drawing = cutterDrawing(strip, Paper::A4, {120, 200});
    EXPECT_GT(drawing.pieces.size(), 6u);
    for (const CutterPiece& p : drawing.pieces) EXPECT_LE(p.piece.length(), 120 + 1e-9);
    EXPECT_THROW(cutterDrawing(strip, Paper::A4, {300, 60}), StripError);

    EXPECT_EQ(cutterBedNamed("300x200")->width, 300);
    EXPECT_EQ(cutterBedNamed("600X400.5")->height, 400.5);
    for (const char* wrong : {"", "300", "x200", "300x", "10x200", "300x20000", "axb", "300x200x1"})
        EXPECT_FALSE(cutterBedNamed(wrong)) << wrong;
}

TEST(Cutter, LettersAreSingleStrokesInTheirBox) {
    const std::vector<Stroke> strokes = strokeText("AZ09", 10, 20, 3);
    ASSERT_FALSE(strokes.empty());
    for (const Stroke& s : strokes) {
        for (const StrokePoint& p : s) {
            EXPECT_GE(p[0], 10);
            EXPECT_LE(p[0], 10 + strokeTextWidth("AZ09", 3) + 1e-9);
            EXPECT_GE(p[1], 17 - 1e-9);  // y downwards: the letters stand up from the baseline
            EXPECT_LE(p[1], 20 + 1e-9);
        }
    }
    // Lower case as capitals; a letter beyond ASCII, however many bytes, one question mark.
    EXPECT_EQ(strokeText("abc", 0, 0, 3), strokeText("ABC", 0, 0, 3));
    EXPECT_EQ(strokeText("\xC3\xA9", 0, 0, 3), strokeText("?", 0, 0, 3));
    EXPECT_DOUBLE_EQ(strokeTextWidth("\xC3\xA9t", 3), strokeTextWidth("et", 3));
}

}  // namespace
}  // namespace qz
