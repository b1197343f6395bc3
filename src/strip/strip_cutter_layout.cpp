// SPDX-License-Identifier: GPL-3.0-or-later
// The strip's pieces laid out on a cutter's bed: what to cut and what to engrave.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "strip/profile_file.h"
#include "strip/strip_cutter.h"

namespace qz {

namespace {

constexpr double kPieceSpacing = 5.0;
constexpr double kBedSpacing = 20.0;
constexpr double kSmallestBed = 20.0;
constexpr double kLargestBed = 10000.0;
/// Letters in the band above line 0, as high as fits there but no higher than this.
constexpr double kLetterHeight = 2.5;
constexpr double kArrowLength = 8.0;

std::optional<double> parsedLength(std::string_view text) {
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(v >= kSmallestBed && v <= kLargestBed))
        return std::nullopt;
    return v;
}

/// Draws one piece into the drawing, in the piece's own place on its bed.
class PieceEngraver {
  public:
    PieceEngraver(const PaperStrip& strip, const HolesAlong& holes, CutterDrawing& drawing)
        : strip_(strip), m_(strip.fit.mechanism), holes_(holes), drawing_(drawing) {}

    void draw(const CutterPiece& placed, bool first, bool last) {
        placed_ = &placed;
        const StripPiece& p = placed.piece;
        drawing_.cuts.push_back(
            {at(p.from, 0), at(p.to, 0), at(p.to, m_.width), at(p.from, m_.width), at(p.from, 0)});
        for (const std::size_t i : holes_.within(p, last)) {
            const FittedNote& n = strip_.fit.notes[i];
            const StrokePoint centre = at(n.x, m_.lineOffset(n.line));
            drawing_.holes.push_back({centre[0], centre[1], m_.hole});
        }
        lines(first);
        beats();
        band(first);
        if (first)
            labels();
    }

  private:
    /// A point given along the strip and across it.
    StrokePoint at(double x, double y) const {
        return {placed_->left + x - placed_->piece.from, placed_->top + y};
    }

    void line(double x1, double y1, double x2, double y2) {
        drawing_.engraving.push_back({at(x1, y1), at(x2, y2)});
    }

    /// Each line from the piece's start, or on the first piece from its note names on.
    void lines(bool first) {
        const StripPiece& p = placed_->piece;
        const double start = first ? labelsEnd() : p.from;
        for (int i = 0; i < m_.lines(); ++i) line(start, m_.lineOffset(i), p.to, m_.lineOffset(i));
    }

    /// The band above line 0 where no hole reaches, which holds the letters.
    double bandHeight() const { return m_.edge - m_.hole / 2; }

    double labelsEnd() const { return kLeadMillimetres - m_.hole / 2 - 1.0; }

    /// A line across the strip below the letters' band at every beat from the first hole's place.
    void beats() {
        const StripPiece& p = placed_->piece;
        const double step = strip_.fit.mmPerBeat;
        const double end = std::min(p.to, strip_.fit.length() - kLeadMillimetres);
        const double firstBeat = std::ceil((p.from - kLeadMillimetres) / step);
        for (double k = std::max(0.0, firstBeat);; ++k) {
            const double x = kLeadMillimetres + k * step;
            if (x > end + 1e-9)
                break;
            if (x >= p.from)
                line(x, bandHeight(), x, m_.width);
        }
    }

    /// Above line 0, where no hole reaches: the feed arrow pointing to the strip's leading end,
    /// the piece's number, and on the first piece the title and the box.
    void band(bool first) {
        const StripPiece& p = placed_->piece;
        const double room = bandHeight();
        const double height = std::min(kLetterHeight, room * 0.6);
        const double baseline = (room + height) / 2;
        const double middle = baseline - height / 2;
        const double start = p.from + 2;
        line(start + kArrowLength, middle, start, middle);
        line(start, middle, start + height / 2, middle - height / 2);
        line(start, middle, start + height / 2, middle + height / 2);
        std::string text = std::to_string(p.number);
        if (first)
            text += "  " + strip_.title + "  " + m_.name + ": " + m_.title;
        // No further than the piece: the letters that do not fit are left out.
        const double space = p.length() - kArrowLength - 6;
        while (!text.empty() && strokeTextWidth(text, height) > space) text.pop_back();
        for (Stroke& s : strokeText(text, 0, 0, height)) {
            for (StrokePoint& point : s)
                point = at(start + kArrowLength + 2 + point[0], baseline + point[1]);
            drawing_.engraving.push_back(std::move(s));
        }
    }

    /// Each line's note name in the lead-in, before the first hole.
    void labels() {
        const double height = std::min(kLetterHeight, m_.pitch * 0.7);
        for (int i = 0; i < m_.lines(); ++i) {
            const std::string name = keyName(m_.keys[static_cast<std::size_t>(i)]);
            const double right = labelsEnd() - 0.5;
            const double left = right - strokeTextWidth(name, height);
            const double baseline = m_.lineOffset(i) + height / 2;
            for (Stroke& s : strokeText(name, 0, 0, height)) {
                for (StrokePoint& point : s) point = at(left + point[0], baseline + point[1]);
                drawing_.engraving.push_back(std::move(s));
            }
        }
    }

    const PaperStrip& strip_;
    const Mechanism& m_;
    const HolesAlong& holes_;
    CutterDrawing& drawing_;
    const CutterPiece* placed_ = nullptr;
};

}  // namespace

std::optional<CutterBed> cutterBedNamed(std::string_view text) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> width = parsedLength(text.substr(0, x));
    const std::optional<double> height = parsedLength(text.substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    return CutterBed{*width, *height};
}

CutterDrawing cutterDrawing(const PaperStrip& strip, Paper paper, CutterBed bed) {
    const StripFit& fit = strip.fit;
    const Mechanism& m = fit.mechanism;
    if (bed.height < m.width) {
        throw StripError("The cutter's bed (" + formatNumber(bed.height) +
                         " mm) is narrower than the strip (" + formatNumber(m.width) + " mm).");
    }
    if (fit.length() > kLongestDrawnStrip)
        throw StripError("The strip is too long to draw.");
    const HolesAlong holes(fit);
    // The PDF's pieces, unless the bed is shorter: cut by the same rule then.
    const double pdfLongest = landscapeSize(paper).width - 2 * kPageMargin - kLabelGutter;
    const std::vector<StripPiece> pieces =
        cutIntoPieces(fit, holes, std::min(pdfLongest, bed.width));

    CutterDrawing drawing;
    drawing.height = bed.height;
    const int perBed = std::max(
        1, static_cast<int>(std::floor((bed.height + kPieceSpacing) / (m.width + kPieceSpacing))));
    drawing.pieces.reserve(pieces.size());
    PieceEngraver engraver(strip, holes, drawing);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int index = static_cast<int>(i);
        CutterPiece placed{pieces[i], index / perBed, 0, 0};
        placed.left = placed.bed * (bed.width + kBedSpacing);
        placed.top = (index % perBed) * (m.width + kPieceSpacing);
        drawing.pieces.push_back(placed);
        engraver.draw(drawing.pieces.back(), i == 0, i + 1 == pieces.size());
    }
    const int beds = drawing.pieces.back().bed + 1;
    drawing.width = beds * bed.width + (beds - 1) * kBedSpacing;
    return drawing;
}

}  // namespace qz
