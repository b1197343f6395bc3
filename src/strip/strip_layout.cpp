// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip/strip_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

/// Room kept between a cut and a hole's edge, so that scissors miss it.
constexpr double kCutClearance = 0.5;
// Above each piece its number; below it the ends of the join marks; then a space to the next.
constexpr double kPieceHeader = 7.0;
constexpr double kPieceFooter = 6.0;
constexpr double kPieceSpacing = 3.0;
/// The scale bar's band at the foot of every page.
constexpr double kScaleBand = 16.0;

/// The largest cut in [least, end] that keeps `reach` from every hole; none when holes stand too
/// close for one all the way down to `least`. Walks down from `end` over the holes in the way,
/// never further than `least`, so that a strip crowded with holes costs no more than its pieces.
std::optional<double> cleanCutBefore(const std::vector<double>& xs, double least, double end,
                                     double reach) {
    double cut = end;
    auto above = std::lower_bound(xs.begin(), xs.end(), cut + reach);
    while (above != xs.begin() && *(above - 1) > cut - reach) {
        --above;
        cut = *above - reach;
        if (cut < least)
            return std::nullopt;
    }
    return cut;
}

/// The middle of the widest gap between holes in (from, end], the last of equal ones so that the
/// piece is as long as it can be; `end` when no two holes lie there.
double widestGapCut(const std::vector<double>& xs, double from, double end) {
    auto first = std::upper_bound(xs.begin(), xs.end(), from);
    const auto last = std::upper_bound(xs.begin(), xs.end(), end);
    double cut = end;
    double widest = -1;
    for (auto it = first; it != last && it + 1 != last; ++it) {
        if (*(it + 1) - *it >= widest) {
            widest = *(it + 1) - *it;
            cut = (*it + *(it + 1)) / 2;
        }
    }
    return cut;
}

}  // namespace

std::optional<Paper> paperNamed(std::string_view name) {
    if (name == "A4")
        return Paper::A4;
    if (name == "A3")
        return Paper::A3;
    if (name == "Letter")
        return Paper::Letter;
    return std::nullopt;
}

PaperSize landscapeSize(Paper paper) {
    switch (paper) {
        case Paper::A3:
            return {420.0, 297.0};
        case Paper::Letter:
            return {279.4, 215.9};
        case Paper::A4:
            break;
    }
    return {297.0, 210.0};
}

HolesAlong::HolesAlong(const StripFit& f) : fit(f) {
    // Sorted as (x, index) pairs side by side rather than indices that look their x up: a long
    // strip's notes do not fit the cache.
    std::vector<std::pair<double, std::size_t>> placed;
    for (std::size_t i = 0; i < fit.notes.size(); ++i) {
        if (isPlaced(fit.notes[i].status))
            placed.emplace_back(fit.notes[i].x, i);
    }
    std::sort(placed.begin(), placed.end());
    order.reserve(placed.size());
    xs.reserve(placed.size());
    for (const auto& [x, i] : placed) {
        xs.push_back(x);
        order.push_back(i);
    }
}

std::vector<std::size_t> HolesAlong::within(const StripPiece& piece, bool last) const {
    const auto begin = std::lower_bound(xs.begin(), xs.end(), piece.from);
    const auto end = last ? std::upper_bound(xs.begin(), xs.end(), piece.to)
                          : std::lower_bound(xs.begin(), xs.end(), piece.to);
    return {order.begin() + (begin - xs.begin()), order.begin() + (end - xs.begin())};
}

std::vector<StripPiece> cutIntoPieces(const StripFit& fit, const HolesAlong& holes,
                                      double longest) {
    const double length = fit.length();
    const double reach = fit.mechanism.hole / 2 + kCutClearance;
    std::vector<StripPiece> pieces;
    double from = 0;
    while (length - from > longest) {
        const double end = from + longest;
        const double least = from + longest / 4;
        const std::optional<double> clean = cleanCutBefore(holes.xs, least, end, reach);
        const double cut = clean ? *clean : widestGapCut(holes.xs, least, end);
        pieces.push_back({static_cast<int>(pieces.size()) + 1, from, cut});
        from = cut;
    }
    pieces.push_back({static_cast<int>(pieces.size()) + 1, from, length});
    return pieces;
}

PrintLayout layoutForPrinting(const StripFit& fit, const HolesAlong& holes, Paper paper) {
    const double length = fit.length();
    if (length > kLongestDrawnStrip) {
        char text[160];
        std::snprintf(text, sizeof text, "The strip would be %.0f m long: too long to draw.",
                      length / 1000);
        throw StripError(text);
    }
    PrintLayout layout;
    layout.paper = paper;
    layout.size = landscapeSize(paper);
    const double left = kPageMargin + kLabelGutter;
    const double longest = layout.size.width - kPageMargin - left;
    const double slot = kPieceHeader + fit.mechanism.width + kPieceFooter + kPieceSpacing;
    const double room = layout.size.height - 2 * kPageMargin - kScaleBand + kPieceSpacing;
    const int perPage = std::max(1, static_cast<int>(std::floor(room / slot)));

    const std::vector<StripPiece> pieces = cutIntoPieces(fit, holes, longest);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int onPage = static_cast<int>(i) % perPage;
        layout.pieces.push_back({pieces[i], static_cast<int>(i) / perPage, left,
                                 kPageMargin + kPieceHeader + onPage * slot});
    }
    layout.pages = layout.pieces.back().page + 1;
    return layout;
}

}  // namespace qz
