// SPDX-License-Identifier: GPL-3.0-or-later
// The cutter's drawing as a DXF file, written by dxflib: a maintained library that writes the
// tables, layers and entities a DXF reader expects, where a file written by hand easily lacks one.

#include <dl_dxf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "strip/strip_cutter.h"

namespace qz {

namespace {

// Layer names shared by the layer table and the entities' attributes; they must match.
constexpr const char* kCutLayer = "CUT";
constexpr const char* kEngraveLayer = "ENGRAVE";

/// A temporary file for dxflib, which writes to a named file only; removed when it goes.
class TemporaryFile {
  public:
    // mkstemp creates the file under a unique name in place of the XXXXXX. Its descriptor is
    // closed at once, because dxflib opens the file again by name.
    TemporaryFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qazmir-dxf-XXXXXX").string();
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0)
            throw StripError("The DXF file could not be made: no temporary file.");
        ::close(descriptor);
        path_ = pattern;
    }
    // Removed when the object goes, also when an exception leaves stripCutterDxf.
    ~TemporaryFile() { std::remove(path_.c_str()); }
    // Not copyable, so exactly one object removes the file.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class DxfWriter {
  public:
    // `dxf_` is declared before `writer_`, so it is built before `out` is called on it. When `out`
    // gives no writer or the open failed, `writer_` ends empty and `ok()` is false.
    DxfWriter(const CutterDrawing& drawing, const std::string& path)
        : drawing_(drawing), writer_(dxf_.out(path.c_str(), DL_Codes::AC1015)) {
        if (!writer_ || !writer_->openFailed())
            return;
        writer_.reset();
    }

    bool ok() const { return writer_ != nullptr; }

    void write() {
        DL_WriterA& w = *writer_;
        // The two header variables are written between writeHeader and sectionEnd, so that they
        // land inside the HEADER section.
        dxf_.writeHeader(w);
        w.dxfString(9, "$INSUNITS");
        w.dxfInt(70, 4);  // millimetres
        w.dxfString(9, "$MEASUREMENT");
        w.dxfInt(70, 1);  // metric
        w.sectionEnd();
        tables(w);
        blocks(w);
        w.sectionEntities();
        entities(w);
        w.sectionEnd();
        dxf_.writeObjects(w);
        dxf_.writeObjectsEnd(w);
        w.dxfEOF();
        w.close();
    }

  private:
    // The counts given to tableLinetypes and tableLayers (3 each) match the entries written after
    // them. Adding an entry means raising its count.
    void tables(DL_WriterA& w) {
        w.sectionTables();
        dxf_.writeVPort(w);
        w.tableLinetypes(3);
        dxf_.writeLinetype(w, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
        dxf_.writeLinetype(w, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
        dxf_.writeLinetype(w, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
        w.tableEnd();
        w.tableLayers(3);
        dxf_.writeLayer(w, DL_LayerData("0", 0),
                        DL_Attributes("", DL_Codes::black, 0, "CONTINUOUS", 1.0));
        dxf_.writeLayer(w, DL_LayerData(kCutLayer, 0),
                        DL_Attributes("", DL_Codes::red, 0, "CONTINUOUS", 1.0));
        dxf_.writeLayer(w, DL_LayerData(kEngraveLayer, 0),
                        DL_Attributes("", DL_Codes::blue, 0, "CONTINUOUS", 1.0));
        w.tableEnd();
        w.tableStyle(1);
        dxf_.writeStyle(w, DL_StyleData("standard", 0, 2.5, 1.0, 0.0, 0, 2.5, "txt", ""));
        w.tableEnd();
        dxf_.writeView(w);
        dxf_.writeUcs(w);
        w.tableAppid(1);
        dxf_.writeAppid(w, "ACAD");
        w.tableEnd();
        dxf_.writeDimStyle(w, 1, 1, 1, 1, 1);
        dxf_.writeBlockRecord(w);
        w.tableEnd();
        w.sectionEnd();
    }

    // Writes empty block definitions for model space and the two paper spaces.
    void blocks(DL_WriterA& w) {
        w.sectionBlocks();
        for (const char* name : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
            dxf_.writeBlock(w, DL_BlockData(name, 0, 0.0, 0.0, 0.0));
            dxf_.writeEndBlock(w, name);
        }
        w.sectionEnd();
    }

    /// DXF's y grows upwards: the page's y is turned over within the bed.
    double y(double pageY) const { return drawing_.height - pageY; }

    // A closed stroke drops its repeated last point and sets the closed flag instead. A five-point
    // square becomes four vertices.
    void polyline(DL_WriterA& w, const Stroke& points, bool closed, const DL_Attributes& layer) {
        // A closed outline repeats its first point at its end; the flag closes it instead.
        const std::size_t count = closed ? points.size() - 1 : points.size();
        dxf_.writePolyline(w, DL_PolylineData(static_cast<int>(count), 0, 0, closed ? 1 : 0),
                           layer);
        for (std::size_t i = 0; i < count; ++i)
            dxf_.writeVertex(w, DL_VertexData(points[i][0], y(points[i][1]), 0.0, 0.0));
        dxf_.writePolylineEnd(w);
    }

    void entities(DL_WriterA& w) {
        // Colour 256 is DXF's BYLAYER, so entities take the layer's red or blue.
        const DL_Attributes cut(kCutLayer, 256, -1, "BYLAYER", 1.0);
        const DL_Attributes engrave(kEngraveLayer, 256, -1, "BYLAYER", 1.0);
        for (const Stroke& outline : drawing_.cuts) polyline(w, outline, true, cut);
        for (const CutterHole& h : drawing_.holes)
            dxf_.writeCircle(w, DL_CircleData(h.x, y(h.y), 0.0, h.diameter / 2), cut);
        for (const Stroke& s : drawing_.engraving) {
            // A two-point stroke is written as a single LINE; longer ones become open polylines.
            if (s.size() == 2) {
                dxf_.writeLine(w, DL_LineData(s[0][0], y(s[0][1]), 0.0, s[1][0], y(s[1][1]), 0.0),
                               engrave);
            } else {
                polyline(w, s, false, engrave);
            }
        }
    }

    // A reference: the drawing must outlive the writer, as it does within stripCutterDxf.
    const CutterDrawing& drawing_;
    DL_Dxf dxf_;
    std::unique_ptr<DL_WriterA> writer_;
};

/// dxflib writes the OBJECTS section without the owner (group 330) of each object, which readers
/// then have to guess. Each object's owner is the dictionary that lists it, and the root
/// dictionary's is 0: the owners are put in after each object's handle.
std::string withObjectOwners(const std::string& dxf) {
    std::vector<std::string> lines;
    // Splits on '\n'. A final '\n' adds no empty last line.
    for (std::size_t at = 0; at < dxf.size();) {
        const std::size_t end = std::min(dxf.find('\n', at), dxf.size());
        lines.push_back(dxf.substr(at, end - at));
        at = end + 1;
    }
    // Group codes may be padded with spaces, and CRLF files leave a '\r'. Both are stripped before
    // comparing.
    const auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        return s;
    };
    std::size_t begin = lines.size();
    std::size_t end = lines.size();
    // Walks code/value pairs from the file's first line. The section starts after "2 / OBJECTS"
    // and ends at the first "0 / ENDSEC" after it.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (trimmed(lines[i]) == "2" && trimmed(lines[i + 1]) == "OBJECTS")
            begin = i + 2;
        if (begin < lines.size() && i >= begin && trimmed(lines[i]) == "0" &&
            trimmed(lines[i + 1]) == "ENDSEC") {
            end = i;
            break;
        }
    }
    // With no OBJECTS section found, the text is returned unchanged.
    if (begin >= end)
        return dxf;
    std::map<std::string, std::string> owners;
    std::string current;
    // Each handle that a 350, 360 or 340 group references is owned by the object whose handle
    // (group 5) came most recently. emplace keeps the first owner found for a handle.
    for (std::size_t i = begin; i + 1 < end; i += 2) {
        const std::string code = trimmed(lines[i]);
        const std::string value = trimmed(lines[i + 1]);
        if (code == "5")
            current = value;
        else if (code == "350" || code == "360" || code == "340")
            owners.emplace(value, current);
    }
    std::string out;
    out.reserve(dxf.size() + owners.size() * 16);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        out += '\n';
        // The index test picks value lines only, so a 330 group is added after each handle's
        // value. It holds the owner found, or "0" for a handle that no dictionary lists.
        if (i >= begin && i + 1 < end && (i - begin) % 2 == 1 && trimmed(lines[i - 1]) == "5") {
            const auto owner = owners.find(trimmed(lines[i]));
            out += "330\n";
            out += owner != owners.end() ? owner->second : "0";
            out += '\n';
        }
    }
    // The loop ends every line with '\n'; that is dropped again when the input had no final
    // newline.
    if (dxf.empty() || dxf.back() != '\n')
        out.pop_back();
    return out;
}

}  // namespace

ByteSink stripCutterDxf(const CutterDrawing& drawing) {
    // Declared first so that it is destroyed last: the file is removed after reading, or when an
    // exception is thrown.
    const TemporaryFile file;
    {
        DxfWriter writer(drawing, file.path());
        if (!writer.ok())
            throw StripError(
                "The DXF file could not be made: its temporary file cannot be written.");
        writer.write();
    }
    std::ifstream in(file.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end also sets failbit, so only a failure before the end counts as an error.
    if (!in.eof() && in.fail())
        throw StripError("The DXF file could not be made: its temporary file cannot be read.");
    // The text is read in full before the owners are added, since the pass needs the whole OBJECTS
    // section.
    const std::string owned = withObjectOwners(text);
    return {owned.begin(), owned.end()};
}

}  // namespace qz
