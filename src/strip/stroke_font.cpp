// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip/stroke_font.h"

#include <cstddef>

namespace qz {

namespace {

/// Grid units a letter advances: its 4 and a gap of 2.
constexpr double kAdvance = 6;
// Rows of the grid from the baseline to the top of a capital; a text height divided by it gives
// the size of one grid unit, so a height of 12 makes each unit 2.
constexpr double kCapHeight = 6;

/// Each glyph: strokes separated by blanks, each stroke its points as digit pairs "xy" on the
/// grid (x 0-4, y 0-6 upwards from the baseline).
std::string_view glyph(char c) {
    // strokeText passes each byte through upper first, so lower case never reaches this switch; a
    // space draws nothing yet still advances, and any other byte, the lead byte of a longer UTF-8
    // sequence included, gets the default glyph.
    switch (c) {
        case 'A':
            return "0004264440 0343";
        case 'B':
            return "00063645443303 3342413000";
        case 'C':
            return "4536160501103041";
        case 'D':
            return "00062644422000";
        case 'E':
            return "40000646 0333";
        case 'F':
            return "000646 0333";
        case 'G':
            return "45361605011030414323";
        case 'H':
            return "0006 4046 0343";
        case 'I':
            return "1030 2026 1636";
        case 'J':
            return "4641301001";
        case 'K':
            return "0006 4603 1440";
        case 'L':
            return "060040";
        case 'M':
            return "0006234640";
        case 'N':
            return "00064046";
        case 'O':
            return "100105163645413010";
        case 'P':
            return "00063645443303";
        case 'Q':
            return "100105163645413010 2240";
        case 'R':
            return "00063645443303 2340";
        case 'S':
            return "453616050413334241301001";
        case 'T':
            return "0646 2026";
        case 'U':
            return "060110304146";
        case 'V':
            return "062046";
        case 'W':
            return "0610233046";
        case 'X':
            return "0046 0640";
        case 'Y':
            return "062346 2320";
        case 'Z':
            return "06460040";
        case '0':
            return "100105163645413010 0145";
        case '1':
            return "152620 1030";
        case '2':
            return "05163645440040";
        case '3':
            return "05163645443313 334241301001";
        case '4':
            return "30360242";
        case '5':
            return "460604344341301001";
        case '6':
            return "4536160501103041423303";
        case '7':
            return "064610";
        case '8':
            return "13040516364544331302011030414233";
        case '9':
            return "4313040516364541301001";
        case '-':
            return "0333";
        case '+':
            return "0343 2125";
        case '=':
            return "0242 0444";
        case '.':
            return "1011";
        case ',':
            return "1100";
        case ':':
            return "1314 1011";
        case ';':
            return "1314 1100";
        case '/':
            return "0046";
        case '(':
            return "36141230";
        case ')':
            return "16343210";
        case '#':
            return "1016 3036 0242 0444";
        case '\'':
            return "2625";
        case '"':
            return "1615 3635";
        case '!':
            return "2622 2021";
        case '_':
            return "0040";
        case '<':
            return "402246";
        case '>':
            return "004206";
        case ' ':
            return "";
        default:
            return "05163645442322 2021";  // ?
    }
}

/// A byte that continues a UTF-8 sequence: a letter beyond ASCII is one question mark.
bool continues(char c) {
    // Continuation bytes have the top bits 10; skipping them while the lead byte gets a glyph
    // makes each multi-byte character one mark and one advance.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

char upper(char c) {
    // Only ASCII a to z change; every other byte comes back as it is.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::vector<Stroke> strokeText(std::string_view text, double x, double y, double height) {
    const double unit = height / kCapHeight;
    std::vector<Stroke> strokes;
    double left = x;
    for (const char c : text) {
        if (continues(c))
            continue;
        const std::string_view g = glyph(upper(c));
        Stroke stroke;
        // Running on to i equal to the size lets the end of the glyph close its last stroke
        // exactly as a blank does.
        for (std::size_t i = 0; i <= g.size(); ++i) {
            if (i == g.size() || g[i] == ' ') {
                // A stroke of fewer than two points is dropped, since one point draws no line.
                if (stroke.size() >= 2)
                    strokes.push_back(std::move(stroke));
                stroke.clear();
                continue;
            }
            // A lone digit at the end of a glyph has no partner and is ignored.
            if (i + 1 >= g.size())
                break;
            const double gx = g[i] - '0';
            const double gy = g[i + 1] - '0';
            // The grid's y counts up from the baseline while the page's y grows down, hence the
            // subtraction: with unit 2, left 10 and y 50, the pair 34 becomes (16, 42).
            stroke.push_back({left + gx * unit, y - gy * unit});
            // Skips the second digit of the pair just read.
            ++i;
        }
        // Points are still held here only after the break above; a blank or the glyph's end has
        // already flushed and cleared the stroke.
        if (stroke.size() >= 2)
            strokes.push_back(std::move(stroke));
        // Every byte that was not skipped moves on six units, a space or an unknown sign included.
        left += kAdvance * unit;
    }
    return strokes;
}

double strokeTextWidth(std::string_view text, double height) {
    std::size_t letters = 0;
    for (const char c : text) letters += continues(c) ? 0 : 1;
    // The gap after the last letter is not counted: two letters at height 12 measure (2 × 6 − 2) ×
    // 12 / 6 = 20, and empty text measures 0.
    return letters == 0 ? 0 : (static_cast<double>(letters) * kAdvance - 2) * height / kCapHeight;
}

}  // namespace qz
