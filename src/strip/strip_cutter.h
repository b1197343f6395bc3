// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A strip for a laser cutter or a cutting plotter: the pieces the PDF would print, cut where it
// would cut them (no longer than the machine's bed), laid out on beds of the machine: pieces
// stacked 5 mm apart down a bed, further beds side by side 20 mm apart. What the machine cuts
// (each piece's outline, each hole) is kept apart from what it engraves (the lines, the beats, the
// feed arrow and single-stroke letters), so that the DXF puts them on layers CUT and ENGRAVE and
// the cut SVG strokes them red and blue. Millimetres, y downwards from the first bed's top left.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "song/events.h"
#include "strip/strip_fit.h"
#include "strip/strip_layout.h"
#include "strip/stroke_font.h"

namespace qz {

/// The machine's bed, in millimetres.
struct CutterBed {
    double width = 300;
    double height = 200;
};
/// "WxH" in millimetres; none for anything else or a bed of less than 20 mm either way.
std::optional<CutterBed> cutterBedNamed(std::string_view text);

struct CutterHole {
    double x = 0;
    double y = 0;
    double diameter = 0;
};

/// A piece's place: its outline's top left corner.
struct CutterPiece {
    StripPiece piece;
    int bed = 0;
    double left = 0;
    double top = 0;
};

struct CutterDrawing {
    double width = 0;   // every bed, side by side
    double height = 0;  // a bed's
    std::vector<CutterPiece> pieces;
    std::vector<Stroke> cuts;  // each piece's outline, closed (its last point is its first)
    std::vector<CutterHole> holes;
    std::vector<Stroke> engraving;  // open polylines
};

/// Lays the strip out for cutting: the pieces of `cutIntoPieces` no longer than the PDF's on
/// `paper` nor than the bed. Raises `StripError` when the bed is narrower than the strip or the
/// strip too long to draw.
CutterDrawing cutterDrawing(const PaperStrip& strip, Paper paper, CutterBed bed);

/// ASCII DXF (AutoCAD 2000) in millimetres ($INSUNITS 4): layer CUT with every outline as a
/// closed polyline and every hole as a CIRCLE, layer ENGRAVE with open polylines. Y upwards, so
/// that the drawing looks as on the page. Raises `StripError` when the file cannot be made.
ByteSink stripCutterDxf(const CutterDrawing& drawing);

/// SVG in millimetres: a group of cuts stroked red #ff0000 0.01 mm wide and a group of engraving
/// stroked blue #0000ff 0.1 mm wide; nothing filled.
ByteSink stripCutterSvg(const CutterDrawing& drawing);

}  // namespace qz
