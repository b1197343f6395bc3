// SPDX-License-Identifier: GPL-3.0-or-later
// The cylinder's files as the tools of a maker take them: admesh finds nothing to repair in the
// STL, Slic3r slices it, OpenSCAD builds the same solid from the .scad and reads the 3MF, and
// every pin of the STL stands where the CSV listing says, clear of the seam and of its tooth's
// other pins.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "cylinder/comb.h"
#include "song/smf_reader.h"
#include "song/song.h"
#include "support/temp_folder.h"

namespace qz::test {
namespace {

// Status stays -1 when the pipe could not be opened; otherwise it holds what pclose returns, which
// is 0 when the command exited with 0.
struct ToolRun {
    int status = -1;
    std::string output;
};

/// Runs a shell command line, standard error with standard output.
ToolRun runTool(const std::string& command) {
    ToolRun run;
    // Merging standard error lets a failed tool's message appear in the test's failure output.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    // The loop reads until fread returns 0 at the end of the command's output.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, n);
    run.status = ::pclose(pipe);
    return run;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The number admesh prints after `label` and a colon (the first column: the original mesh).
double admeshFigure(const std::string& report, const std::string& label) {
    // A missing label gives -1, which fails any check against 0 or 1.
    const std::size_t at = report.find(label);
    if (at == std::string::npos)
        return -1;
    const std::size_t colon = report.find(':', at);
    // stod skips the spaces after the colon and stops at the first character that can't continue
    // the number, so only the first column is read.
    return std::stod(report.substr(colon + 1));
}

double admeshVolume(const std::string& stl) {
    const ToolRun run = runTool("admesh " + stl);
    // Cutting the report at "Volume" makes the figure read the one after that label, not after any
    // earlier text.
    const std::size_t at = run.output.find("Volume");
    return at == std::string::npos ? -1 : admeshFigure(run.output.substr(at), "Volume");
}

struct CsvPin {
    double angle = 0;
    int tooth = 0;
};

// The header is skipped. Only rows with all seven columns and an on-comb or folded status count,
// since only those statuses make up the pins count.
std::vector<CsvPin> pinsOfCsv(const std::string& text) {
    std::vector<CsvPin> pins;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
        if (fields.size() == 7 && (fields[3] == "on-comb" || fields[3] == "folded"))
            pins.push_back({std::stod(fields[0]), std::stoi(fields[1])});
    }
    return pins;
}

using Vertex = std::array<float, 3>;

/// The distinct vertices of a binary STL.
std::vector<Vertex> stlVertices(const std::string& bytes) {
    // A std::set drops vertices shared between facets, comparing exact float triples.
    std::set<Vertex> distinct;
    std::uint32_t count = 0;
    // A binary STL begins with an 80-byte header, then the facet count as a 32-bit integer.
    std::memcpy(&count, bytes.data() + 80, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            Vertex v;
            // Each facet takes 50 bytes: a 12-byte normal, three 12-byte vertices and a 2-byte
            // attribute. Vertex 1 of facet 2 starts at 84 + 100 + 12 + 12 = 208.
            std::memcpy(v.data(), bytes.data() + 84 + i * 50 + 12 + k * 12, 12);
            distinct.insert(v);
        }
    }
    return {distinct.begin(), distinct.end()};
}

class CylinderTools : public ::testing::Test {
  protected:
    // This runs the cylinder command for one song with the 18C comb and returns the output path,
    // whose extension decides the kind of file written. A failed run is reported, but the path is
    // still returned.
    std::string make(const std::string& song, const std::string& name,
                     const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"cylinder", corpusFile(song),    "--comb", "18C",
                                      "-o",       folder.path() + name};
        args.insert(args.end(), more.begin(), more.end());
        const CliResult result = runCli(args);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        return folder.path() + name;
    }

    // Each test gets its own temporary folder for everything it writes.
    TempFolder folder;
};

TEST_F(CylinderTools, AdmeshFindsNothingToRepairAndSlic3rSlicesIt) {
    const std::string stl = make("pb-lavenders-blue.mid", "lavender.stl");
    const ToolRun admesh = runTool("admesh " + stl);
    ASSERT_EQ(admesh.status, 0) << admesh.output;
    EXPECT_NE(admesh.output.find("Binary STL file"), std::string::npos) << admesh.output;
    // admesh counts each repair it made, and every count must be 0 for a mesh it found already
    // sound.
    for (const char* figure :
         {"Degenerate facets", "Edges fixed", "Facets removed", "Facets added", "Facets reversed",
          "Backwards edges", "Normals fixed", "Total disconnected facets"})
        EXPECT_EQ(admeshFigure(admesh.output, figure), 0) << figure << "\n" << admesh.output;
    // A single part means the drum and all its pins form one connected solid.
    EXPECT_EQ(admeshFigure(admesh.output, "Number of parts"), 1) << admesh.output;

    const std::string gcode = folder.path() + "lavender.gcode";
    const ToolRun slic3r = runTool("slic3r --no-gui " + stl + " -o " + gcode);
    ASSERT_EQ(slic3r.status, 0) << slic3r.output;
    // A G1 move line shows that the slicer produced tool paths.
    EXPECT_NE(readFile(gcode).find("\nG1 "), std::string::npos) << slic3r.output;
}

TEST_F(CylinderTools, EveryPinStandsWhereTheListingSaysClearOfTheSeamAndItsTooth) {
    const std::string stl = make("mma-twinkle.mid", "twinkle.stl");
    const std::string csv = make("mma-twinkle.mid", "twinkle.csv");
    const std::vector<CsvPin> pins = pinsOfCsv(readFile(csv));
    ASSERT_GT(pins.size(), 40u);
    const Comb& comb = builtInCombs().front();
    const double radius = comb.diameter / 2;
    const double top = radius + comb.height;

    // The pins' tops: the only vertices beyond half a pin's height.
    std::vector<Vertex> tops;
    for (const Vertex& v : stlVertices(readFile(stl))) {
        // The drum's outer vertices and the pins' bases sit at the radius, so a cut halfway up a
        // pin keeps only pin tops: for this comb, 6.5 + 0.4 = 6.9 mm.
        if (std::hypot(v[0], v[1]) > radius + comb.height / 2)
            tops.push_back(v);
    }
    // Four corners per pin top means no corner is shared between pins.
    EXPECT_EQ(tops.size(), 4 * pins.size());
    for (const CsvPin& pin : pins) {
        const double a = pin.angle * std::numbers::pi / 180;
        const double z = comb.toothZ(pin.tooth);
        double x = 0, y = 0, zs = 0;
        int found = 0;
        for (const Vertex& v : tops) {
            // Within half a tooth's pitch along the axis: a pin of the next tooth may stand at
            // nearly the same angle.
            if (std::hypot(v[0] - top * std::cos(a), v[1] - top * std::sin(a)) < comb.pin &&
                std::abs(v[2] - z) < comb.pitch / 2) {
                // Summing the four corners and dividing by 4 below gives the top's centre.
                x += v[0];
                y += v[1];
                zs += v[2];
                ++found;
            }
        }
        ASSERT_EQ(found, 4) << pin.tooth << " at " << pin.angle;
        // atan2 gives angles in (-180, 180], and negatives move up by 360 to match the listing's
        // range. The small tolerance keeps a pin at 0 from being turned into 360 by rounding.
        double angle = std::atan2(y, x) * 180 / std::numbers::pi;
        angle += angle < -1e-3 ? 360 : 0;
        EXPECT_NEAR(angle, pin.angle, 0.5);
        EXPECT_NEAR(std::hypot(x / 4, y / 4), top, 0.05);
        EXPECT_NEAR(zs / 4, z, 0.05);
        // The seam: no pin within `recover` before the first note's angle.
        EXPECT_LE(pin.angle, comb.degreesIn(comb.turn - comb.recover) + 1e-3);
    }
    std::map<int, std::vector<double>> byTooth;
    for (const CsvPin& pin : pins) byTooth[pin.tooth].push_back(pin.angle);
    // Listed angles carry three decimals, so each may be off by 0.0005 and a difference by 0.001,
    // which the 0.002 allowance covers.
    const double least = comb.degreesIn(comb.recover) - 2e-3;  // the listing's rounding
    for (auto& [tooth, angles] : byTooth) {
        std::sort(angles.begin(), angles.end());
        for (std::size_t i = 1; i < angles.size(); ++i)
            EXPECT_GE(angles[i] - angles[i - 1], least) << "tooth " << tooth;
        // The gap across 0/360 counts too, because the drum turns round and a tooth's last pin is
        // followed by its first.
        EXPECT_GE(angles.front() + 360 - angles.back(), least) << "tooth " << tooth;
    }
}

TEST_F(CylinderTools, OpenScadBuildsTheSameSolidAndReadsThe3mf) {
    // A short tune: its first eight seconds.
    const std::vector<std::string> shortTurn{"--turn", "8"};
    const std::string stl = make("pb-lavenders-blue.mid", "short.stl", shortTurn);
    const std::string scad = make("pb-lavenders-blue.mid", "short.scad", shortTurn);
    const std::string threeMf = make("pb-lavenders-blue.mid", "short.3mf", shortTurn);
    const double volume = admeshVolume(stl);
    // A volume above 2000 also rules out the -1 of a failed admesh run.
    ASSERT_GT(volume, 2000);

    const std::string built = folder.path() + "built.stl";
    const ToolRun openscad = runTool("openscad -o " + built + " " + scad);
    ASSERT_EQ(openscad.status, 0) << openscad.output;
    // OpenSCAD rebuilds the solid from the .scad, so small differences are allowed, up to 1%.
    EXPECT_NEAR(admeshVolume(built), volume, volume * 0.01);

    // folder.file writes the importer script and returns its path.
    const std::string importer = folder.file("import.scad", "import(\"" + threeMf + "\");\n");
    const std::string imported = folder.path() + "imported.stl";
    const ToolRun read3mf = runTool("openscad -o " + imported + " " + importer);
    ASSERT_EQ(read3mf.status, 0) << read3mf.output;
    // The 3MF is expected to hold the same mesh as the STL, so its import must agree within 0.01%.
    EXPECT_NEAR(admeshVolume(imported), volume, volume * 1e-4);
}

TEST_F(CylinderTools, TheMidiFilePlaysOneTurnOfThePinsAsTheCombSounds) {
    const std::vector<std::string> ab{"--comb", "18Ab"};
    const std::string csv = folder.path() + "ab.csv";
    const std::string mid = folder.path() + "ab.mid";
    // The listing and the MIDI file come from two separate runs with the same song and comb.
    ASSERT_EQ(
        runCli({"cylinder", corpusFile("mma-twinkle.mid"), "--comb", "18Ab", "-o", csv}).status, 0);
    ASSERT_EQ(
        runCli({"cylinder", corpusFile("mma-twinkle.mid"), "--comb", "18Ab", "-o", mid}).status, 0);
    std::multiset<int> expected;
    std::istringstream in(readFile(csv));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream row(line);
        for (std::string s; std::getline(row, s, ',');) f.push_back(s);
        // The 18Ab comb sounds four semitones below its listed keys, so each placed pin should
        // play its key less 4. The multiset keeps repeated notes.
        if (f[3] == "on-comb" || f[3] == "folded")
            expected.insert(std::stoi(f[2]) - 4);
    }
    midiSong song;
    load(song, mid);
    std::multiset<int> played;
    for (const auto& track : song.tracks) {
        // Only note-on events count, and null entries in a track are skipped.
        for (const anyEvent* e : track->events) {
            if (e != nullptr && e->kind() == kNoteOn)
                played.insert(static_cast<const NoteOnEvent*>(e)->key);
        }
    }
    // Each placed pin must play once in the MIDI file, and the file must play nothing else.
    EXPECT_EQ(played, expected);
}

}  // namespace
}  // namespace qz::test
