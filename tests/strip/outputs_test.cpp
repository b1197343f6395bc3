// SPDX-License-Identifier: GPL-3.0-or-later
// The strip's files: holes where the mechanism's geometry puts them, at true scale in the SVG and
// on the printed PDF pages, and the MIDI file and CSV listing of what the box plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "song/smf_reader.h"
#include "strip/strip_outputs.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

constexpr double kTolerance = 0.1;  // millimetres

/// Once every test has drawn, the fonts and the font configuration that Cairo and fontconfig keep
/// for the process go, as the command-line tool lets them go at its end.
class DrawingLibraries : public ::testing::Environment {
  public:
    void TearDown() override { releaseDrawingCaches(); }
};
[[maybe_unused]] const auto* const kDrawingLibraries =
    ::testing::AddGlobalTestEnvironment(new DrawingLibraries);

const Mechanism& box(const std::string& name) {
    const auto& all = builtInMechanisms();
    return *std::find_if(all.begin(), all.end(),
                         [&](const Mechanism& m) { return m.name == name; });
}

/// A strip of 60 notes over 44 beats at 16 mm a beat, 750 mm long: three pieces on A4.
PaperStrip testStrip(const Mechanism& m) {
    std::vector<StripNote> notes;
    for (int i = 0; i < 60; ++i) {
        StripNote n;
        n.tick = i * 360;
        n.key = static_cast<std::uint8_t>(m.keys[static_cast<std::size_t>(i * 7) % m.keys.size()]);
        n.channel = static_cast<std::uint8_t>(i % 3 == 0 ? 1 : 0);
        n.velocity = 100;
        n.duration = 200;
        n.role = i % 3 == 0 ? NoteRole::Bass : NoteRole::Melody;
        n.listIndex = i;
        notes.push_back(n);
    }
    PaperStrip strip;
    strip.fit = fitStrip(notes, m, 480, {0, 16.0});
    strip.title = "Test \xE9tude";  // Latin-1, as old files have it
    strip.baseTempo = 600000;
    strip.channelRoles.fill(-1);
    strip.channelRoles[0] = static_cast<std::int32_t>(TrackRole::Melody);
    strip.channelRoles[1] = static_cast<std::int32_t>(TrackRole::Bass);
    return strip;
}

struct Point {
    double x;
    double y;
};

/// Where the holes must be, on a sheet whose strip starts at (left, top), for the holes of
/// `piece` (all when none).
std::vector<Point> expectedHoles(const StripFit& fit, double left, double top,
                                 const StripPiece* piece = nullptr) {
    std::vector<Point> points;
    for (const FittedNote& n : fit.notes) {
        if (!isPlaced(n.status) || (piece && (n.x < piece->from || n.x >= piece->to)))
            continue;
        points.push_back({left + n.x - (piece ? piece->from : 0),
                          top + fit.mechanism.edge + n.line * fit.mechanism.pitch});
    }
    return points;
}

void sortPoints(std::vector<Point>& points) {
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return std::abs(a.x - b.x) > 1e-6 ? a.x < b.x : a.y < b.y;
    });
}

/// Every filled shape of the SVG outside its glyph definitions: its centre and its radius, from
/// the end points of its path's segments.
struct Shape {
    Point centre;
    double radius;
};
std::vector<Shape> svgShapes(const std::string& svg, bool filled) {
    const std::string body = svg.substr(svg.find("</defs>"));
    std::vector<Shape> shapes;
    const std::regex path(R"re(<path style="([^"]*)" d="([^"]*)")re");
    for (auto m = std::sregex_iterator(body.begin(), body.end(), path); m != std::sregex_iterator();
         ++m) {
        if (((*m)[1].str().find("fill:none") == std::string::npos) != filled)
            continue;
        std::istringstream d((*m)[2].str());
        std::vector<Point> ends;
        std::string op;
        double v[6];
        while (d >> op) {
            const int count = op == "C" ? 6 : op == "M" || op == "L" ? 2 : 0;
            for (int i = 0; i < count; ++i) d >> v[i];
            if (count > 0)
                ends.push_back({v[count - 2], v[count - 1]});
        }
        const auto [minX, maxX] = std::minmax_element(
            ends.begin(), ends.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
        const auto [minY, maxY] = std::minmax_element(
            ends.begin(), ends.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
        shapes.push_back({{(minX->x + maxX->x) / 2, (minY->y + maxY->y) / 2},
                          (maxX->x - minX->x + maxY->y - minY->y) / 4});
    }
    return shapes;
}
std::vector<Shape> filledShapes(const std::string& svg) {
    return svgShapes(svg, true);
}

TEST(Outputs, SvgHolesLieWhereTheMechanismPutsThem) {
    for (const Mechanism& m : builtInMechanisms()) {
        SCOPED_TRACE(m.name);
        const PaperStrip strip = testStrip(m);
        const ByteSink bytes = stripSvg(strip);
        const std::string svg(bytes.begin(), bytes.end());
        const double w = strip.fit.length() + 20;
        const double h = m.width + 20;
        std::smatch size;
        ASSERT_TRUE(std::regex_search(
            svg, size,
            std::regex(
                R"re(width="([0-9.]+)mm" height="([0-9.]+)mm" viewBox="0 0 ([0-9.]+) ([0-9.]+)")re")));
        EXPECT_NEAR(std::stod(size[1]), w, 1e-3);
        EXPECT_NEAR(std::stod(size[2]), h, 1e-3);
        EXPECT_NEAR(std::stod(size[3]), w, 1e-3);
        EXPECT_NEAR(std::stod(size[4]), h, 1e-3);

        std::vector<Shape> shapes = filledShapes(svg);
        std::vector<Point> expected = expectedHoles(strip.fit, 10, 10);
        ASSERT_EQ(shapes.size(), expected.size());  // nothing else is filled
        std::vector<Point> found;
        for (const Shape& s : shapes) {
            EXPECT_NEAR(s.radius, m.hole / 2, kTolerance);
            found.push_back(s.centre);
        }
        sortPoints(found);
        sortPoints(expected);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].x, expected[i].x, kTolerance) << i;
            EXPECT_NEAR(found[i].y, expected[i].y, kTolerance) << i;
        }
    }
}

TEST(Outputs, AMovedHoleIsRingedAndADroppedMelodyNoteCrossed) {
    // Three Ds within a fiftieth of a beat: the second moves up an octave, the third has no room.
    const Mechanism& m = box("15");
    std::vector<StripNote> notes;
    for (const std::int32_t tick : {0, 10, 20}) {
        StripNote n;
        n.tick = tick;
        n.key = 62;
        n.role = NoteRole::Melody;
        n.listIndex = static_cast<std::int32_t>(notes.size());
        notes.push_back(n);
    }
    PaperStrip strip;
    strip.fit = fitStrip(notes, m, 480, {0, 10.0});
    ASSERT_EQ(strip.fit.notes[1].status, NoteStatus::Moved);
    ASSERT_EQ(strip.fit.notes[2].status, NoteStatus::TooClose);
    const ByteSink bytes = stripSvg(strip);
    const std::string svg(bytes.begin(), bytes.end());
    // Strokes are drawn in the strip's own coordinates, moved onto the sheet by (10, 10).
    ASSERT_NE(svg.find(R"re(transform="matrix(1,0,0,1,10,10)")re"), std::string::npos);
    const auto near = [&](const Point& at, double radius) {
        const std::vector<Shape> stroked = svgShapes(svg, false);
        return std::any_of(stroked.begin(), stroked.end(), [&](const Shape& s) {
            return std::abs(s.centre.x - at.x) < kTolerance &&
                   std::abs(s.centre.y - at.y) < kTolerance &&
                   std::abs(s.radius - radius) < kTolerance;
        });
    };
    const double y = m.edge;
    EXPECT_TRUE(near({strip.fit.notes[1].x, y + m.lineOf(74) * m.pitch}, m.hole / 2 + 0.6));
    EXPECT_TRUE(near({strip.fit.notes[2].x, y + m.lineOf(62) * m.pitch}, 0.8));
    EXPECT_EQ(filledShapes(svg).size(), 2u);  // the two holes
}

/// A grey image read from a binary PGM file.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    unsigned char at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

Image readPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Image image;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    image.pixels.resize(static_cast<std::size_t>(image.width) *
                        static_cast<std::size_t>(image.height));
    in.read(reinterpret_cast<char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
    return image;
}

constexpr double kPixelsPerMillimetre = 10.0;  // 254 dots an inch
constexpr unsigned char kDark = 100;           // holes are black, lines grey

/// The dark pixels within `radius` of a point (mm): their count and their centre.
struct Blob {
    int pixels = 0;
    Point centre{0, 0};
};
Blob darkAround(const Image& image, Point p, double radius) {
    Blob blob;
    const int x0 = static_cast<int>((p.x - radius) * kPixelsPerMillimetre);
    const int x1 = static_cast<int>((p.x + radius) * kPixelsPerMillimetre) + 1;
    const int y0 = static_cast<int>((p.y - radius) * kPixelsPerMillimetre);
    const int y1 = static_cast<int>((p.y + radius) * kPixelsPerMillimetre) + 1;
    double sx = 0;
    double sy = 0;
    for (int y = std::max(0, y0); y <= std::min(image.height - 1, y1); ++y) {
        for (int x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x) {
            const double mx = (x + 0.5) / kPixelsPerMillimetre;
            const double my = (y + 0.5) / kPixelsPerMillimetre;
            if (image.at(x, y) < kDark && std::hypot(mx - p.x, my - p.y) <= radius) {
                ++blob.pixels;
                sx += mx;
                sy += my;
            }
        }
    }
    if (blob.pixels > 0)
        blob.centre = {sx / blob.pixels, sy / blob.pixels};
    return blob;
}

TEST(Outputs, PrintedPdfHolesLieWhereTheMechanismPutsThemAtTrueScale) {
    const test::TempFolder folder;
    for (const Paper paper : {Paper::A4, Paper::Letter}) {
        const Mechanism& m = box(paper == Paper::A4 ? "20" : "33");
        SCOPED_TRACE(m.name);
        const PaperStrip strip = testStrip(m);
        const ByteSink pdf = stripPdf(strip, paper);
        const std::string pdfPath = folder.path() + m.name + ".pdf";
        std::ofstream(pdfPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(pdf.data()),
                   static_cast<std::streamsize>(pdf.size()));
        const std::string prefix = folder.path() + m.name;
        const std::string command = "pdftoppm -r 254 -gray '" + pdfPath + "' '" + prefix + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "pdftoppm (poppler-utils) renders the PDF";

        const HolesAlong holes(strip.fit);
        const PrintLayout layout = layoutForPrinting(strip.fit, holes, paper);
        ASSERT_GT(layout.pieces.size(), 1u);
        const double r = m.hole / 2;
        const double area = std::numbers::pi * r * r * kPixelsPerMillimetre * kPixelsPerMillimetre;
        for (int page = 0; page < layout.pages; ++page) {
            const Image image = readPgm(prefix + "-" + std::to_string(page + 1) + ".pgm");
            EXPECT_NEAR(image.width, layout.size.width * kPixelsPerMillimetre, 1.0);
            int holesOnPage = 0;
            int darkInPieces = 0;
            for (const PlacedPiece& placed : layout.pieces) {
                if (placed.page != page)
                    continue;
                for (const Point p :
                     expectedHoles(strip.fit, placed.left, placed.top, &placed.piece)) {
                    const Blob blob = darkAround(image, p, r + 0.4);
                    EXPECT_NEAR(blob.pixels, area, area * 0.2) << p.x << "," << p.y;
                    EXPECT_NEAR(blob.centre.x, p.x, kTolerance);
                    EXPECT_NEAR(blob.centre.y, p.y, kTolerance);
                    ++holesOnPage;
                }
                // Nothing else dark inside the piece, its lead-in text and outline aside.
                const double from = placed.left + (placed.piece.number == 1 ? 18 : 0.5);
                const double to = placed.left + placed.piece.length() - 0.5;
                for (int y = static_cast<int>((placed.top + 0.5) * kPixelsPerMillimetre);
                     y < static_cast<int>((placed.top + m.width - 0.5) * kPixelsPerMillimetre);
                     ++y) {
                    for (int x = static_cast<int>(from * kPixelsPerMillimetre);
                         x < static_cast<int>(to * kPixelsPerMillimetre); ++x)
                        darkInPieces += image.at(x, y) < kDark ? 1 : 0;
                }
            }
            EXPECT_NEAR(darkInPieces, holesOnPage * area, holesOnPage * area * 0.15);
        }
    }
}

TEST(Outputs, TheMidiFileHoldsWhatTheBoxPlays) {
    Mechanism low = box("15");
    low.sounds = -12;
    const PaperStrip strip = testStrip(low);
    const ByteSink file = stripMidi(strip);
    midiSong song;
    loadFromMemory(song, file, "strip.mid");
    EXPECT_EQ(song.format, 0);
    EXPECT_EQ(song.division, 480);
    // Reading splits a format 0 file's channels into tracks; the tempo goes first.
    EXPECT_EQ(song.track(0)->events.front()->kind(), kTempo);
    EXPECT_EQ(song.tempoAt(0), 600000);
    int programs = 0;
    std::vector<std::tuple<std::int32_t, int, int>> played;
    for (const auto& track : song.tracks) {
        for (const anyEvent* e : track->events) {
            programs += e->kind() == kProgramChange ? 1 : 0;
            if (e->kind() == kNoteOn) {
                const auto& n = static_cast<const NoteOnEvent&>(*e);
                played.emplace_back(n.tick, channel(n), n.key);
            }
        }
    }
    EXPECT_EQ(programs, 2);  // the two channels with a role
    std::vector<std::tuple<std::int32_t, int, int>> holes;
    for (const FittedNote& n : strip.fit.notes) {
        if (isPlaced(n.status))
            holes.emplace_back(n.note.tick, n.note.channel, n.key - 12);
    }
    std::sort(played.begin(), played.end());
    std::sort(holes.begin(), holes.end());
    EXPECT_EQ(played, holes);
}

TEST(Outputs, TheCsvListsEveryNoteInPlacingOrder) {
    const PaperStrip strip = testStrip(box("15"));
    const std::string csv = stripCsv(strip.fit);
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "x_mm,line,key,status,source_key,role,tick");
    std::size_t rows = 0;
    for (; std::getline(lines, line); ++rows) {
        const FittedNote& n = strip.fit.notes[rows];
        char expected[128];
        std::snprintf(expected, sizeof expected, "%.3f,%d,%d,%s,%d,%s,%d", n.x, n.line, n.key,
                      statusName(n.status), n.note.key, roleName(n.note.role), n.note.tick);
        EXPECT_EQ(line, expected);
    }
    EXPECT_EQ(rows, strip.fit.notes.size());
    EXPECT_EQ(csv.substr(csv.find('\n') + 1, 34), "32.000,7,72,on-comb,72,melody,360\n");
}

/// Notes of the 15-note box at the given ticks, cycling over its lowest four lines so that no
/// two come closer on one line than the gap (at 10 mm a beat, 480 ticks a beat).
StripFit stripAt(const std::vector<std::int32_t>& ticks) {
    const Mechanism& m = box("15");
    std::vector<StripNote> notes;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        StripNote n;
        n.tick = ticks[i];
        n.key = static_cast<std::uint8_t>(m.keys[i % 4]);
        n.listIndex = static_cast<std::int32_t>(i);
        notes.push_back(n);
    }
    return fitStrip(notes, m, 480, {0, 10.0});
}

TEST(Outputs, PiecesAreCutInTheMiddleOfTheWidestGapWithinThePage) {
    // Holes 3 mm apart, but for a 16 mm gap from 233 to 249 whose middle lies 7 mm before the
    // piece's end: the cut goes there rather than through the crowd at the end.
    std::vector<std::int32_t> ticks;
    for (int x = 20; x < 600; x += x == 233 ? 16 : 3) ticks.push_back((x - 20) * 48);
    const StripFit fit = stripAt(ticks);
    const HolesAlong holes(fit);
    const std::vector<StripPiece> pieces = cutIntoPieces(fit, holes, 248);
    ASSERT_GT(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0].to, 241, 1e-6);
    ASSERT_TRUE(pieces[0].clearance);
    EXPECT_NEAR(*pieces[0].clearance, 8 - 0.9, 1e-6);

    // Every cut: the middle of the widest gap after the piece's start whose middle keeps the
    // piece within the length; the pieces join end to end and cover the strip.
    EXPECT_DOUBLE_EQ(pieces.front().from, 0);
    EXPECT_DOUBLE_EQ(pieces.back().to, fit.length());
    EXPECT_FALSE(pieces.back().clearance);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].length(), 248 + 1e-9);
        EXPECT_DOUBLE_EQ(pieces[i + 1].from, pieces[i].to);
        double widest = 0;
        for (std::size_t h = 0; h + 1 < holes.xs.size(); ++h) {
            const double middle = (holes.xs[h] + holes.xs[h + 1]) / 2;
            if (holes.xs[h] > pieces[i].from && middle <= pieces[i].from + 248)
                widest = std::max(widest, holes.xs[h + 1] - holes.xs[h]);
        }
        const auto after = std::lower_bound(holes.xs.begin(), holes.xs.end(), pieces[i].to);
        ASSERT_NE(after, holes.xs.begin());
        EXPECT_NEAR(*after - pieces[i].to, widest / 2, 1e-6) << i;
        EXPECT_NEAR(pieces[i].to - *(after - 1), widest / 2, 1e-6) << i;
    }
}

TEST(Outputs, TheWarningsSayWhatToDo) {
    // Holes 2 mm apart all along: every joint leaves 0.1 mm beside a hole's edge.
    std::vector<std::int32_t> ticks;
    for (int i = 0; i < 200; ++i) ticks.push_back(i * 96);
    PaperStrip strip;
    strip.fit = stripAt(ticks);
    strip.baseTempo = 500000;  // 10 mm a beat at 120 a minute, 6.1 mm a turn: 196.7 rpm
    const PrintLayout print = layoutForPrinting(strip.fit, HolesAlong(strip.fit), Paper::A4);
    ASSERT_EQ(print.pieces.size(), 2u);
    const std::vector<std::string> told = stripWarnings(strip, &print, true);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0],
              "the crank would turn 196.7 times a minute, faster than a hand turns it evenly: "
              "make the strip at 6.1 mm a beat (--mm-per-beat 6.1), which turns it about 120 "
              "times a minute");
    EXPECT_EQ(told[1],
              "the cut between pieces 1 and 2 leaves 0.1 mm of paper beside a hole, less than "
              "1.5 mm: cut there with care and tape the joint from the back, or print on A3 "
              "(--paper A3)");
    // In the window's words, without the options.
    EXPECT_EQ(stripWarnings(strip, &print, false)[0].find("--"), std::string::npos);

    // Nothing punched, too long to handle, a crank slower than a strip can be spaced for.
    PaperStrip empty;
    empty.fit = stripAt({});
    EXPECT_EQ(stripWarnings(empty, nullptr, true).front(),
              "the strip has no hole: nothing of the song lands on this comb; choose another box, "
              "or a larger box size (--size)");
    strip.fit.notes.back().x = 12'345;
    strip.baseTempo = 150000;
    const std::vector<std::string> long_ = stripWarnings(strip, nullptr, true);
    ASSERT_EQ(long_.size(), 2u);
    EXPECT_NE(long_[0].find("at 4.0 mm a beat (--mm-per-beat 4.0), which turns it about 262 "
                            "times a minute, the fewest"),
              std::string::npos)
        << long_[0];
    EXPECT_EQ(long_[1].rfind("the strip is 12.4 m long, more than 10 m", 0), 0u) << long_[1];
}

TEST(Outputs, AStripTooLongToDrawIsRefused) {
    PaperStrip strip = testStrip(box("15"));
    strip.fit.notes.back().x = kLongestDrawnStrip;
    EXPECT_THROW(stripSvg(strip), StripError);
    EXPECT_THROW(stripPdf(strip, Paper::A4), StripError);
}

}  // namespace
}  // namespace qz
