// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a fitted strip goes on paper. A strip is longer than any page, so for printing it is cut
// into numbered pieces, each across one landscape page, at gaps between holes so that no hole is
// cut in two; the pieces are stacked on the pages with room for their line labels, their joins'
// marks and a scale bar. Lengths in millimetres; strip positions count from the strip's start.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "strip/strip_fit.h"

namespace qz {

enum class Paper { A4, A3, Letter };

/// "A4", "A3" or "Letter", in any case; none for any other text.
std::optional<Paper> paperNamed(std::string_view name);
/// "A4", "A3" or "Letter".
const char* paperName(Paper paper);

struct PaperSize {
    double width = 0;  // landscape: the longer side
    double height = 0;
};
PaperSize landscapeSize(Paper paper);

/// A stretch of the strip, from `from` to `to`.
struct StripPiece {
    int number = 1;  // counted from 1
    double from = 0;
    double to = 0;
    /// Paper between the cut at `to` and the nearest hole's edge; none for the strip's end.
    std::optional<double> clearance;
    double length() const { return to - from; }
};

/// The strip's placed holes ordered by their place along it, so that each piece finds its own by a
/// search instead of a walk over them all.
struct HolesAlong {
    explicit HolesAlong(const StripFit& fit);
    /// Indices into `fit.notes` of the holes with from <= x < to (x <= to for the last piece).
    std::vector<std::size_t> within(const StripPiece& piece, bool last) const;

    const StripFit& fit;
    std::vector<std::size_t> order;  // placed notes by x
    std::vector<double> xs;          // their x, ascending
};

/// Cuts the strip into pieces no longer than `longest`, each cut in the middle of the widest gap
/// between two holes that keeps its piece within that length (of gaps equally wide, the last), so
/// that the scissors pass as far from the holes as the strip allows. Where no two holes give a
/// gap within reach, the cut goes at the length's end, or halfway to a hole standing just there.
/// The one rule for every printed or cut strip, so that its pieces always join alike.
std::vector<StripPiece> cutIntoPieces(const StripFit& fit, const HolesAlong& holes, double longest);

/// Paper a joint should leave between its cut and a hole's edge, so that the strip holds there.
inline constexpr double kLeastJointClearance = 1.5;

/// The longest piece a landscape page of `paper` takes beside its line labels.
double longestPieceOn(Paper paper);

/// A piece's place on its page: the top left corner of its outline.
struct PlacedPiece {
    StripPiece piece;
    int page = 0;  // counted from 0
    double left = 0;
    double top = 0;
};

/// The pages of a printed strip.
struct PrintLayout {
    Paper paper = Paper::A4;
    PaperSize size;
    std::vector<PlacedPiece> pieces;
    int pages = 0;
};

/// Page margin, and the room left of each piece for its line labels.
inline constexpr double kPageMargin = 10.0;
inline constexpr double kLabelGutter = 8.0;
/// A strip longer than this is not drawn (a kilometre: a few thousand pages).
inline constexpr double kLongestDrawnStrip = 1'000'000.0;

/// The pieces of the strip as they are printed on landscape pages of `paper`, as many a page as
/// fit, above each page's scale bar. Raises `StripError` for a strip too long to draw.
PrintLayout layoutForPrinting(const StripFit& fit, const HolesAlong& holes, Paper paper);

/// A strip longer than this is hard to handle: the owner is told.
inline constexpr double kLongestHandyStrip = 10'000.0;
/// The crank turns a minute above which a hand cannot keep the speed even, and what it keeps best.
inline constexpr double kFastestCrankRpm = 180.0;
inline constexpr double kComfortableCrankRpm = 120.0;

/// What a strip's owner should know before punching it, each in plain words saying what to do:
/// no hole at all, a crank too fast to turn evenly, a strip too long to handle, and, given the
/// printed pieces, every joint that leaves too little paper beside a hole. `commandLine` names
/// the tool's options where an option mends it.
std::vector<std::string> stripWarnings(const PaperStrip& strip, const PrintLayout* print,
                                       bool commandLine);

}  // namespace qz
