// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip/strip_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

// Above each piece its title and number; below it the ends of the join marks; then a space to
// the next.
constexpr double kPieceHeader = 7.0;
constexpr double kPieceFooter = 6.0;
constexpr double kPieceSpacing = 3.0;
/// The scale bar's band at the foot of every page.
constexpr double kScaleBand = 16.0;
/// Gaps this much apart count as equally wide, so that evenly spaced holes are not told apart by
/// rounding.
constexpr double kSameWidth = 1e-6;

/// The cut of the piece that starts at `from` and may reach `end`: the middle of the widest gap
/// between two holes after `from` whose middle lies within `end`, the last of equal ones.
std::optional<double> widestGapCut(const std::vector<double>& xs, double from, double end) {
    auto it = std::upper_bound(xs.begin(), xs.end(), from);
    std::optional<double> cut;
    double widest = -1;
    for (; it != xs.end() && it + 1 != xs.end(); ++it) {
        const double middle = (*it + *(it + 1)) / 2;
        if (middle > end)
            break;  // the holes ascend, and so do the middles
        const double width = *(it + 1) - *it;
        // Holes of one chord stand at one place: there is no paper between them.
        if (width <= kSameWidth)
            continue;
        if (width >= widest - kSameWidth) {
            widest = std::max(widest, width);
            cut = middle;
        }
    }
    return cut;
}

/// Where no gap lies within reach: at `end`, unless a hole stands closer to it than to the
/// piece's start, when halfway between the start and that hole leaves more paper.
double fallbackCut(const std::vector<double>& xs, double from, double end) {
    const auto after = std::upper_bound(xs.begin(), xs.end(), from);
    if (after == xs.end() || *after > end)
        return end;
    const double halfway = (from + *after) / 2;
    return end - *after >= *after - halfway ? end : halfway;
}

/// Distance from `x` to the nearest hole's centre; none without holes.
std::optional<double> nearestHole(const std::vector<double>& xs, double x) {
    const auto it = std::lower_bound(xs.begin(), xs.end(), x);
    std::optional<double> best;
    if (it != xs.end())
        best = *it - x;
    if (it != xs.begin())
        best = std::min(best.value_or(x - *(it - 1)), x - *(it - 1));
    return best;
}

}  // namespace

std::optional<Paper> paperNamed(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "a4")
        return Paper::A4;
    if (lower == "a3")
        return Paper::A3;
    if (lower == "letter")
        return Paper::Letter;
    return std::nullopt;
}

const char* paperName(Paper paper) {
    switch (paper) {
        case Paper::A3:
            return "A3";
        case Paper::Letter:
            return "Letter";
        case Paper::A4:
            break;
    }
    return "A4";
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
    std::vector<StripPiece> pieces;
    double from = 0;
    while (length - from > longest) {
        const double end = from + longest;
        const double cut =
            widestGapCut(holes.xs, from, end).value_or(fallbackCut(holes.xs, from, end));
        StripPiece piece{static_cast<int>(pieces.size()) + 1, from, cut, std::nullopt};
        if (const std::optional<double> d = nearestHole(holes.xs, cut))
            piece.clearance = *d - fit.mechanism.hole / 2;
        pieces.push_back(piece);
        from = cut;
    }
    pieces.push_back({static_cast<int>(pieces.size()) + 1, from, length, std::nullopt});
    return pieces;
}

double longestPieceOn(Paper paper) {
    return landscapeSize(paper).width - 2 * kPageMargin - kLabelGutter;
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
    const double longest = longestPieceOn(paper);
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

namespace qz {

namespace {

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string crankWarning(const StripFit& fit, double rpm, bool commandLine) {
    // The crank's speed goes with the millimetres a beat: the spacing that turns it about 120
    // times a minute, within what a strip can be made at.
    const double comfortable = fit.mmPerBeat * kComfortableCrankRpm / rpm;
    const double rounded =
        std::clamp(std::round(comfortable * 10) / 10, kFewestMmPerBeat, kMostMmPerBeat);
    const double thenRpm = rpm * rounded / fit.mmPerBeat;
    std::string text = "the crank would turn " + formatted("%.1f", rpm) +
                       " times a minute, faster than a hand turns it evenly: make the strip at " +
                       formatted("%.1f", rounded) + " mm a beat";
    if (commandLine)
        text += " (--mm-per-beat " + formatted("%.1f", rounded) + ")";
    text += ", which turns it about " + formatted("%.0f", thenRpm) + " times a minute";
    if (rounded > comfortable + 0.05)
        text += ", the fewest millimetres a beat a strip takes; or play the song slower";
    return text;
}

std::string pieces(int a, int b) {
    return "pieces " + std::to_string(a) + " and " + std::to_string(b);
}

}  // namespace

std::vector<std::string> stripWarnings(const PaperStrip& strip, const PrintLayout* print,
                                       bool commandLine) {
    std::vector<std::string> warnings;
    const StripFit& fit = strip.fit;
    if (fit.counts().holes() == 0) {
        warnings.push_back(
            std::string("the strip has no hole: nothing of the song lands on this comb; choose "
                        "another box, or a larger box size") +
            (commandLine ? " (--size)" : ""));
    }
    if (const std::optional<double> rpm = fit.crankRpm(strip.baseTempo);
        rpm && *rpm > kFastestCrankRpm)
        warnings.push_back(crankWarning(fit, *rpm, commandLine));
    if (fit.length() > kLongestHandyStrip) {
        warnings.push_back("the strip is " + formatted("%.1f", fit.length() / 1000) +
                           " m long, more than 10 m: a roll that long is hard to feed and "
                           "easily torn; fewer millimetres a beat make it shorter" +
                           (commandLine ? std::string(" (--mm-per-beat)") : std::string()) +
                           ", or make a strip of part of the song");
    }
    if (print != nullptr) {
        for (const PlacedPiece& placed : print->pieces) {
            const StripPiece& p = placed.piece;
            if (!p.clearance || *p.clearance >= kLeastJointClearance)
                continue;
            std::string text = "the cut between " + pieces(p.number, p.number + 1) + " leaves " +
                               formatted("%.1f", std::max(0.0, *p.clearance)) +
                               " mm of paper beside a hole, less than 1.5 mm: cut there with care "
                               "and tape the joint from the back";
            if (print->paper != Paper::A3)
                text += commandLine ? ", or print on A3 (--paper A3)" : ", or print on A3";
            warnings.push_back(text);
        }
    }
    return warnings;
}

}  // namespace qz
