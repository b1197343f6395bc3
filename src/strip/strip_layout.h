// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a fitted strip goes on paper. A strip is longer than any page, so for printing it is cut
// into numbered pieces, each across one landscape page, at gaps between holes so that no hole is
// cut in two; the pieces are stacked on the pages with room for their line labels, their joins'
// marks and a scale bar. Lengths in millimetres; strip positions count from the strip's start.

#include <optional>
#include <string_view>
#include <vector>

#include "strip/strip_fit.h"

namespace qz {

enum class Paper { A4, A3, Letter };

/// "A4", "A3" or "Letter"; none for any other text.
std::optional<Paper> paperNamed(std::string_view name);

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

/// Cuts the strip into pieces no longer than `longest`, each cut where no hole lies within half a
/// hole and half a millimetre of it, as far along as it can be. Where holes stand too close for
/// that over a quarter of a piece, the cut goes through the widest gap there is.
std::vector<StripPiece> cutIntoPieces(const StripFit& fit, const HolesAlong& holes, double longest);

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

}  // namespace qz
