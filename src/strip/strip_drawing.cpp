// SPDX-License-Identifier: GPL-3.0-or-later
// The strip drawn with Cairo: one drawing code for the SVG sheet and the PDF pages, in
// millimetres.

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "strip/strip_outputs.h"

namespace qz {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
/// The SVG sheet's margin around the strip.
constexpr double kSheetMargin = 10.0;
constexpr double kOutlineWidth = 0.2;
constexpr double kLineWidth = 0.1;
constexpr double kLineGrey = 0.55;
constexpr double kMarkWidth = 0.25;
constexpr double kBeatWidth = 0.08;
constexpr double kBarWidth = 0.25;
constexpr double kBeatGrey = 0.7;
constexpr double kBarGrey = 0.45;
/// The least height of a line's note name, capitals measured, so that it reads in print.
constexpr double kLeastLetterHeight = 1.5;
constexpr double kRingWidth = 0.12;
constexpr double kCrossWidth = 0.15;
constexpr double kScaleBarLength = 100.0;
const char* const kFont = "sans-serif";

struct CairoSurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, CairoSurfaceFree>;
using Context = std::unique_ptr<cairo_t, CairoFree>;

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<ByteSink*>(closure);
    sink->insert(sink->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw StripError(std::string("Cannot draw the strip: ") + cairo_status_to_string(status));
}

/// The text as valid UTF-8, which Cairo insists on: a song's title may be in any 8-bit code, so
/// a byte that does not begin a well-formed sequence is taken as Latin-1; control characters
/// become blanks.
std::string printable(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        bool wellFormed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k)
            wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (wellFormed && length > 1) {
            // No overlong or surrogate forms: check the full code point.
            char32_t cp = c & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            wellFormed = cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (wellFormed && length == 1) {
            out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
        } else if (wellFormed) {
            out.append(text, i, length);
        } else {
            length = 1;
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        i += length;
    }
    return out;
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string transpositionText(const PaperStrip& strip) {
    char text[64];
    std::snprintf(text, sizeof text, "transpose %+d, %.1f mm a beat", strip.fit.transpose,
                  strip.fit.mmPerBeat);
    return text;
}

std::string crankText(const PaperStrip& strip) {
    const std::optional<double> rpm = strip.fit.crankRpm(strip.baseTempo);
    return "crank " + (rpm ? formatted("%.1f", *rpm) : std::string("-")) + " rpm";
}

/// Draws a strip and its pieces; every length in millimetres, y down.
class StripPainter {
  public:
    StripPainter(cairo_t* cr, const PaperStrip& strip, const HolesAlong& holes)
        : cr_(cr), strip_(strip), m_(strip.fit.mechanism), holes_(holes) {
        cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        // The melody notes the strip could not hold, by their place along it, so that each piece
        // finds its own by a search.
        for (const FittedNote& n : strip.fit.notes) {
            if (n.note.role == NoteRole::Melody && !isPlaced(n.status))
                dropped_.push_back(&n);
        }
        std::stable_sort(dropped_.begin(), dropped_.end(),
                         [](const FittedNote* a, const FittedNote* b) { return a->x < b->x; });
        // Holes are circles of a millimetre or two: follow the curve to a hundredth of that.
        cairo_set_tolerance(cr_, 0.01);
    }

    /// One piece with its outline's top left corner at (left, top); `first` and `last` say
    /// whether it begins or ends the strip.
    void piece(const StripPiece& p, double left, double top, bool first, bool last) {
        cairo_save(cr_);
        cairo_translate(cr_, left - p.from, top);
        beats(p);
        outline(p);
        lines(p);
        labels(p.from);
        holes(p, last);
        movedRings(p, last);
        droppedMelody(p, last);
        if (first) {
            leadIn();
            feedArrow(p.from + 2.0, 2.5);
        }
        cairo_restore(cr_);
    }

    /// Above a printed piece: the feed arrow, then the piece's number and the title.
    void pieceHeader(const StripPiece& p, int count, double left, double top) {
        feedArrow(left + 1.0, top - 2.6);
        // The number first: a long title is what gets cut short.
        std::string header = "piece " + std::to_string(p.number) + " of " + std::to_string(count);
        if (p.number > 1)
            header += ", joins piece " + std::to_string(p.number - 1);
        header += "  \u2014  " + strip_.title;
        cairo_save(cr_);
        // Clear of the next piece's number at the right end.
        cairo_rectangle(cr_, left, top - 6.0, std::max(0.0, p.length() - 12.0), 6.0);
        cairo_clip(cr_);
        text(header, left + kArrowLength + 9.0, top - 1.6, 3.2);
        cairo_restore(cr_);
    }

    /// The marks where two pieces meet, at the start or the end of a piece: ticks beyond both
    /// edges, and at an end the number of the piece that follows.
    void joinMarks(const StripPiece& p, double left, double top, bool atEnd) {
        const double x = left + (atEnd ? p.length() : 0);
        cairo_save(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, kMarkWidth);
        for (const auto& [from, to] : {std::pair{top - 4.0, top - 0.8},
                                       std::pair{top + m_.width + 0.8, top + m_.width + 4.0}}) {
            cairo_move_to(cr_, x, from);
            cairo_line_to(cr_, x, to);
        }
        cairo_stroke(cr_);
        if (atEnd) {
            const std::string next = "\u2192 " + std::to_string(p.number + 1);
            cairo_set_font_size(cr_, 2.8);
            cairo_text_extents_t extents;
            cairo_text_extents(cr_, next.c_str(), &extents);
            cairo_move_to(cr_, x - 1.0 - extents.x_advance, top - 1.6);
            cairo_show_text(cr_, next.c_str());
        }
        cairo_restore(cr_);
    }

    /// Text whose left end sits at (x, y) on its baseline.
    void text(const std::string& s, double x, double y, double size) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_font_size(cr_, size);
        cairo_move_to(cr_, x, y);
        cairo_show_text(cr_, printable(s).c_str());
    }

    /// A bar of 100 mm with a tick every 10, and what it is for.
    void scaleBar(double left, double baseline, const std::string& pageText) {
        cairo_save(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, kMarkWidth);
        cairo_move_to(cr_, left, baseline);
        cairo_line_to(cr_, left + kScaleBarLength, baseline);
        for (int mm = 0; mm <= 100; mm += 10) {
            const double height = mm % 50 == 0 ? 4.0 : 2.0;
            cairo_move_to(cr_, left + mm, baseline);
            cairo_line_to(cr_, left + mm, baseline - height);
        }
        cairo_stroke(cr_);
        text("100 mm: measure it to check that the printer prints at 100 % (no scaling). " +
                 pageText,
             left, baseline + 4.5, 3.0);
        cairo_restore(cr_);
    }

  private:
    static constexpr double kArrowLength = 9.0;

    /// An arrow pointing back to the strip's start, the end that goes into the box first, with
    /// the word that says so; its tail at (x + length, y). Strokes only: nothing on the sheet but
    /// the holes is a filled circle, or filled at all.
    void feedArrow(double x, double y) {
        cairo_save(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, kMarkWidth);
        cairo_move_to(cr_, x + kArrowLength, y);
        cairo_line_to(cr_, x, y);
        cairo_move_to(cr_, x + 1.6, y - 1.0);
        cairo_line_to(cr_, x, y);
        cairo_line_to(cr_, x + 1.6, y + 1.0);
        cairo_stroke(cr_);
        cairo_restore(cr_);
        cairo_save(cr_);
        cairo_set_font_size(cr_, 2.0);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_move_to(cr_, x + kArrowLength + 0.8, y + 0.7);
        cairo_show_text(cr_, "feed");
        cairo_restore(cr_);
    }

    /// A thin line across the strip at every beat from the first note, each bar's bolder.
    void beats(const StripPiece& p) {
        const StripFit& fit = strip_.fit;
        const double m = fit.mmPerBeat;
        cairo_save(cr_);
        cairo_set_source_rgb(cr_, kBeatGrey, kBeatGrey, kBeatGrey);
        cairo_set_line_width(cr_, kBeatWidth);
        const double firstBeat = std::max(0.0, std::ceil((p.from - kLeadMillimetres) / m - 1e-9));
        for (double k = firstBeat;; ++k) {
            const double x = kLeadMillimetres + k * m;
            if (x > p.to)
                break;
            cairo_move_to(cr_, x, 0);
            cairo_line_to(cr_, x, m_.width);
        }
        cairo_stroke(cr_);
        cairo_set_source_rgb(cr_, kBarGrey, kBarGrey, kBarGrey);
        cairo_set_line_width(cr_, kBarWidth);
        const auto first =
            std::lower_bound(strip_.barTicks.begin(), strip_.barTicks.end(), fit.firstTick);
        for (auto it = first; it != strip_.barTicks.end(); ++it) {
            const double x =
                kLeadMillimetres + static_cast<double>(*it - fit.firstTick) / fit.division * m;
            if (x > p.to)
                break;
            if (x < p.from)
                continue;
            cairo_move_to(cr_, x, 0);
            cairo_line_to(cr_, x, m_.width);
        }
        cairo_stroke(cr_);
        cairo_restore(cr_);
    }

    /// A thin ring around each hole that stands on another line than its note's own.
    void movedRings(const StripPiece& p, bool last) {
        cairo_save(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, kRingWidth);
        for (const std::size_t i : holes_.within(p, last)) {
            const FittedNote& n = strip_.fit.notes[i];
            if (n.status != NoteStatus::Moved)
                continue;
            cairo_new_sub_path(cr_);
            cairo_arc(cr_, n.x, m_.lineOffset(n.line), m_.hole / 2 + 0.6, 0, 2 * std::numbers::pi);
            cairo_close_path(cr_);
        }
        cairo_stroke(cr_);
        cairo_restore(cr_);
    }

    /// A small cross where each melody note the strip could not hold would have gone: on its
    /// line, or, off the comb, where its key lies between the lines.
    void droppedMelody(const StripPiece& p, bool last) {
        cairo_save(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, kCrossWidth);
        const double arm = std::min(0.8, m_.pitch * 0.4);
        const auto first = std::lower_bound(dropped_.begin(), dropped_.end(), p.from,
                                            [](const FittedNote* n, double x) { return n->x < x; });
        for (auto it = first; it != dropped_.end(); ++it) {
            const FittedNote& n = **it;
            if (last ? n.x > p.to : n.x >= p.to)
                break;
            const double y = n.line >= 0 ? m_.lineOffset(n.line) : offsetOfKey(n.key);
            cairo_move_to(cr_, n.x - arm, y - arm);
            cairo_line_to(cr_, n.x + arm, y + arm);
            cairo_move_to(cr_, n.x - arm, y + arm);
            cairo_line_to(cr_, n.x + arm, y - arm);
        }
        cairo_stroke(cr_);
        cairo_restore(cr_);
    }

    /// Where a key lies across the strip: on its line, or between the lines of its neighbours,
    /// at most at the outer lines.
    double offsetOfKey(int key) const {
        const std::vector<int>& keys = m_.keys;
        if (key <= keys.front())
            return m_.lineOffset(0);
        if (key >= keys.back())
            return m_.lineOffset(m_.lines() - 1);
        const auto above = std::lower_bound(keys.begin(), keys.end(), key);
        const auto line = static_cast<int>(above - keys.begin());
        const int below = *(above - 1);
        return m_.lineOffset(line - 1) +
               m_.pitch * static_cast<double>(key - below) / (*above - below);
    }

    void outline(const StripPiece& p) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_line_width(cr_, kOutlineWidth);
        cairo_rectangle(cr_, p.from, 0, p.length(), m_.width);
        cairo_stroke(cr_);
    }

    void lines(const StripPiece& p) {
        cairo_set_source_rgb(cr_, kLineGrey, kLineGrey, kLineGrey);
        cairo_set_line_width(cr_, kLineWidth);
        for (int i = 0; i < m_.lines(); ++i) {
            cairo_move_to(cr_, p.from, m_.lineOffset(i));
            cairo_line_to(cr_, p.to, m_.lineOffset(i));
        }
        cairo_stroke(cr_);
    }

    /// Each line's note name, as the strip labels it, just before the piece's start; as large as
    /// the lines' spacing allows, and never smaller than reads in print.
    void labels(double from) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_font_size(cr_, 1.0);
        cairo_text_extents_t capital;
        cairo_text_extents(cr_, "C", &capital);
        const double least = kLeastLetterHeight / std::max(capital.height, 0.1) * 1.02;
        cairo_set_font_size(cr_, std::max(least, std::min(m_.pitch * 0.85, 2.5)));
        for (int i = 0; i < m_.lines(); ++i) {
            const std::string name = keyName(m_.keys[static_cast<std::size_t>(i)]);
            cairo_text_extents_t extents;
            cairo_text_extents(cr_, name.c_str(), &extents);
            cairo_move_to(cr_, from - 1.0 - extents.x_advance,
                          m_.lineOffset(i) - extents.y_bearing - extents.height / 2);
            cairo_show_text(cr_, name.c_str());
        }
    }

    /// Each hole a shape of its own, so that a reader of the SVG finds one circle per hole.
    void holes(const StripPiece& p, bool last) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        for (const std::size_t i : holes_.within(p, last)) {
            const FittedNote& n = strip_.fit.notes[i];
            cairo_new_sub_path(cr_);
            cairo_arc(cr_, n.x, m_.lineOffset(n.line), m_.hole / 2, 0, 2 * std::numbers::pi);
            cairo_close_path(cr_);
            cairo_fill(cr_);
        }
    }

    /// The title, the box and how to play it, written up the lead-in before the first hole.
    void leadIn() {
        struct Line {
            std::string text;
            double size;
        };
        const Line lines[] = {
            {strip_.title, 3.0},
            {"box " + m_.name + ": " + m_.title, 2.5},
            {transpositionText(strip_), 2.5},
            {crankText(strip_), 2.5},
        };
        const double room = m_.width - 6.0;
        double baseline = 5.0;
        for (const Line& line : lines) {
            const std::string s = printable(line.text);
            cairo_save(cr_);
            cairo_set_font_size(cr_, line.size);
            cairo_text_extents_t extents;
            cairo_text_extents(cr_, s.c_str(), &extents);
            if (extents.x_advance > room)
                cairo_set_font_size(cr_, std::max(1.2, line.size * room / extents.x_advance));
            // Below the feed arrow along the top edge.
            cairo_rectangle(cr_, baseline - line.size, 4.5, line.size * 1.25, m_.width - 5.5);
            cairo_clip(cr_);
            cairo_move_to(cr_, baseline, m_.width - 2.0);
            cairo_rotate(cr_, -std::numbers::pi / 2);
            cairo_set_source_rgb(cr_, 0, 0, 0);
            cairo_show_text(cr_, s.c_str());
            cairo_restore(cr_);
            baseline += 3.6;
        }
    }

    cairo_t* cr_;
    const PaperStrip& strip_;
    const Mechanism& m_;
    const HolesAlong& holes_;
    std::vector<const FittedNote*> dropped_;
};

void checkDrawable(const StripFit& fit) {
    if (fit.length() > kLongestDrawnStrip) {
        throw StripError(
            formatted("The strip would be %.0f m long: too long to draw.", fit.length() / 1000));
    }
}

}  // namespace

ByteSink stripSvg(const PaperStrip& strip) {
    checkDrawable(strip.fit);
    const double length = strip.fit.length();
    const HolesAlong holes(strip.fit);
    ByteSink svg;
    {
        // In millimetre units the sheet's size in the surface's units is its size in mm.
        const Surface surface(
            cairo_svg_surface_create_for_stream(appendTo, &svg, length + 2 * kSheetMargin,
                                                strip.fit.mechanism.width + 2 * kSheetMargin));
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_MM);
        const Context cr(cairo_create(surface.get()));
        StripPainter painter(cr.get(), strip, holes);
        painter.piece({1, 0, length, std::nullopt}, kSheetMargin, kSheetMargin, true, true);
        check(cairo_status(cr.get()));
        cairo_surface_finish(surface.get());
        check(cairo_surface_status(surface.get()));
    }
    return svg;
}

ByteSink stripPdf(const PaperStrip& strip, Paper paper) {
    return stripPdf(strip, layoutForPrinting(strip.fit, HolesAlong(strip.fit), paper));
}

ByteSink stripPdf(const PaperStrip& strip, const PrintLayout& layout) {
    const HolesAlong holes(strip.fit);
    const std::size_t count = layout.pieces.size();
    ByteSink pdf;
    {
        const Surface surface(cairo_pdf_surface_create_for_stream(
            appendTo, &pdf, layout.size.width * kPointsPerMillimetre,
            layout.size.height * kPointsPerMillimetre));
        cairo_pdf_surface_set_metadata(
            surface.get(), CAIRO_PDF_METADATA_TITLE,
            printable(strip.title + " (" + strip.fit.mechanism.name + " strip)").c_str());
        const Context cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), kPointsPerMillimetre, kPointsPerMillimetre);
        StripPainter painter(cr.get(), strip, holes);
        for (int page = 0; page < layout.pages; ++page) {
            for (std::size_t i = 0; i < count; ++i) {
                const PlacedPiece& placed = layout.pieces[i];
                if (placed.page != page)
                    continue;
                const bool first = i == 0;
                const bool last = i + 1 == count;
                painter.piece(placed.piece, placed.left, placed.top, first, last);
                painter.pieceHeader(placed.piece, static_cast<int>(count), placed.left, placed.top);
                if (!first)
                    painter.joinMarks(placed.piece, placed.left, placed.top, false);
                if (!last)
                    painter.joinMarks(placed.piece, placed.left, placed.top, true);
            }
            painter.scaleBar(
                kPageMargin, layout.size.height - kPageMargin - 6.0,
                "Page " + std::to_string(page + 1) + " of " + std::to_string(layout.pages) + ".");
            cairo_show_page(cr.get());
        }
        check(cairo_status(cr.get()));
        cairo_surface_finish(surface.get());
        check(cairo_surface_status(surface.get()));
    }
    return pdf;
}

void releaseDrawingCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace qz
