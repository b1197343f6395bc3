// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files a strip is written as, each made in memory for the caller to save. The SVG and the
// PDF come from one drawing code (Cairo) at true scale, so that printing at 100 % gives the
// mechanism's geometry:
// - SVG: the whole strip as one piece on a sheet W = length + 20 by H = width + 20 millimetres,
//   its outline from (10, 10), line i's centre at y = 10 + edge + i * pitch with its note name at
//   the start, a thin line at every beat from the first note (bolder at each bar where the song
//   has a time signature), each hole a filled circle of the hole's diameter centred at
//   (10 + x, 10 + edge + line * pitch), each moved hole ringed, each melody note the strip could
//   not hold crossed, and the feed arrow with the title, the box, the transposition and the
//   crank speed in the lead-in. Nothing but the holes is filled.
// - PDF: the pieces of `layoutForPrinting` on landscape pages, each with the feed arrow, the
//   title and its number above it and marks where it joins the next, and a 100 mm scale bar on
//   every page; the first piece's lead-in as in the SVG.
// Raises `StripError` when a strip is too long to draw or Cairo fails.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "song/events.h"
#include "strip/strip_fit.h"
#include "strip/strip_layout.h"

namespace qz {

/// The header `x_mm,line,key,status,source_key,role,tick`, then one row per note in placing
/// order: x with three decimals, line (-1 off the comb), the comb key it took or would have
/// taken, status, its own key, role, tick.
std::string stripCsv(const StripFit& fit);

ByteSink stripSvg(const PaperStrip& strip);
ByteSink stripPdf(const PaperStrip& strip, Paper paper);
/// The PDF of pieces already laid out (by `layoutForPrinting` for this strip).
ByteSink stripPdf(const PaperStrip& strip, const PrintLayout& layout);

/// What the box plays, as a format 0 Standard MIDI File at the fit's division: a set-tempo of
/// the base tempo, the set-up events of every channel that has a role (as the arrangement's
/// export writes them), and every placed hole as its note at its comb key plus `sounds`.
ByteSink stripMidi(const PaperStrip& strip);

/// What a comb plays, for `combMidi`.
struct CombMidi {
    int division = 480;
    std::int32_t baseTempo = 500000;
    std::array<std::int32_t, 16> channelRoles;  // the set-up of each channel with a role
    int boxSize = 0;
    std::vector<StripNote> notes;  // each at the key the comb sounds
    /// Where a "turn" marker ends the file: a player that loops it comes round after a whole turn
    /// of a drum, not at its last note.
    std::optional<std::int32_t> turnEnd;
};
/// A format 0 file at `division`: a set-tempo of the base tempo, the set-up events of the channels
/// with a role as export writes them, the notes and the turn's marker.
ByteSink combMidi(const CombMidi& what);

/// Frees what Cairo and fontconfig keep for the whole process once they have drawn (font faces,
/// the font configuration), so that a leak checker finds nothing left at exit. Only for a program
/// about to end, after its last drawing, and in which nothing else uses fontconfig (a window
/// toolkit does): nothing may draw afterwards.
void releaseDrawingCaches();

}  // namespace qz
