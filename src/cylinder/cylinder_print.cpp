// SPDX-License-Identifier: GPL-3.0-or-later
// The drum to print: binary STL, 3MF and an OpenSCAD source of one solid.

#include <Model/COM/NMR_DLLInterfaces.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cylinder/cylinder_outputs.h"
#include "cylinder/cylinder_solid.h"
#include "strip/mechanism.h"

namespace qz {

namespace {

// Narrows to float and writes the four bytes of its bit pattern low byte first, the little-endian
// order binary STL stores, whatever the host's byte order, because it shifts rather than copying
// memory; 1.0 becomes 0x3F800000 and is written as 00 00 80 3F.
void appendFloat(ByteSink& out, double v) {
    const float f = static_cast<float>(v);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// Writes the 32-bit word low byte first, the same order appendFloat uses; here it carries the STL
// triangle count.
void appendWord(ByteSink& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

/// Releases a lib3mf object when it goes.
struct Lib3mfRelease {
    // Every handle made from a raw lib3mf pointer frees it on scope exit, so a StripError thrown
    // by a later check3mf still releases what was already created.
    void operator()(NMR::PLib3MFBase* object) const { NMR::lib3mf_release(object); }
};
using Lib3mfHandle = std::unique_ptr<NMR::PLib3MFBase, Lib3mfRelease>;

// Any result other than LIB3MF_OK ends the export with a StripError that names the failed step,
// such as "geometry".
void check3mf(LIB3MFRESULT result, const char* what) {
    if (result != LIB3MF_OK)
        throw StripError(std::string("The 3MF file could not be made (") + what + ").");
}

// %.6g keeps six significant digits in the shortest form, so 12.5 prints as "12.5" and 0.1 as
// "0.1"; 32 bytes is ample for that format.
std::string scadNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

/// The title as an OpenSCAD comment holds it: one line.
std::string oneLine(std::string text) {
    // A line break in a title would end the // comment and let the rest run as OpenSCAD code, so
    // each CR or LF becomes a space.
    for (char& c : text) c = c == '\n' || c == '\r' ? ' ' : c;
    return text;
}

}  // namespace

// The layout is an 80-byte header, a 4-byte count, then 50 bytes per triangle (twelve floats for
// the normal and three corners, plus 2 attribute bytes); 1000 triangles therefore take 84 + 50000
// bytes, which is what is reserved.
ByteSink cylinderStl(const CylinderFit& fit) {
    const Mesh mesh = cylinderSolid(fit);
    ByteSink out;
    out.reserve(84 + mesh.triangles.size() * 50);
    // A binary STL's header must not start with "solid", or readers take it for text.
    std::string header = "Qazmir cylinder for comb " + fit.comb.name;
    // Pads a short header with spaces and cuts a long comb name at 80 bytes, so the count always
    // starts at byte 80.
    header.resize(80, ' ');
    out.insert(out.end(), header.begin(), header.end());
    appendWord(out, static_cast<std::uint32_t>(mesh.triangles.size()));
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        // The facet normal comes from the triangle's own winding, which the solid keeps
        // counter-clockwise from outside, so it points out of the drum.
        for (const double v : mesh.normal(i)) appendFloat(out, v);
        for (const std::uint32_t corner : mesh.triangles[i]) {
            for (const double v : mesh.vertices[corner]) appendFloat(out, v);
        }
        // The two attribute bytes are written as zero.
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// Builds one millimetre model with a single mesh object and one build item, then writes it to
// memory; the writer's size query must come before the write so the buffer is exactly that long.
ByteSink cylinder3mf(const CylinderFit& fit, const std::string& title) {
    const Mesh mesh = cylinderSolid(fit);
    NMR::PLib3MFModel* rawModel = nullptr;
    check3mf(NMR::lib3mf_createmodel(&rawModel), "model");
    // The model handle is declared before the object, item and writer handles, so they are
    // released first and the model last.
    const Lib3mfHandle model(rawModel);
    check3mf(NMR::lib3mf_model_setunit(rawModel, NMR::MODELUNIT_MILLIMETER), "unit");
    NMR::PLib3MFModelMeshObject* rawObject = nullptr;
    check3mf(NMR::lib3mf_model_addmeshobject(rawModel, &rawObject), "mesh");
    const Lib3mfHandle object(rawObject);
    // An empty title gives the object the name "Cylinder " followed by the comb's name.
    const std::string name = title.empty() ? "Cylinder " + fit.comb.name : title;
    check3mf(NMR::lib3mf_object_setnameutf8(rawObject, name.c_str()), "name");

    // lib3mf takes float coordinates, so each double is narrowed, the same precision the STL
    // export keeps.
    std::vector<NMR::MODELMESHVERTEX> vertices(mesh.vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            vertices[i].m_fPosition[k] = static_cast<float>(mesh.vertices[i][k]);
    }
    std::vector<NMR::MODELMESHTRIANGLE> triangles(mesh.triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        // Indices are copied in their order, so the 3MF triangles keep the mesh's outward winding.
        for (int k = 0; k < 3; ++k) triangles[i].m_nIndices[k] = mesh.triangles[i][k];
    }
    check3mf(NMR::lib3mf_meshobject_setgeometry(
                 rawObject, vertices.data(), static_cast<DWORD>(vertices.size()), triangles.data(),
                 static_cast<DWORD>(triangles.size())),
             "geometry");
    NMR::PLib3MFModelBuildItem* rawItem = nullptr;
    // No transform is passed, so the object is placed as its coordinates stand.
    check3mf(NMR::lib3mf_model_addbuilditem(rawModel, rawObject, nullptr, &rawItem), "build item");
    const Lib3mfHandle item(rawItem);

    NMR::PLib3MFModelWriter* rawWriter = nullptr;
    check3mf(NMR::lib3mf_model_querywriter(rawModel, "3mf", &rawWriter), "writer");
    const Lib3mfHandle writer(rawWriter);
    ULONG64 size = 0;
    check3mf(NMR::lib3mf_writer_getstreamsize(rawWriter, &size), "size");
    ByteSink out(static_cast<std::size_t>(size));
    check3mf(NMR::lib3mf_writer_writetobuffer(rawWriter, out.data(), size), "writing");
    return out;
}

// Rather than a mesh, writes the comb's numbers and the pin list as variables, then builds the
// drum in OpenSCAD by union and difference.
std::string cylinderScad(const CylinderFit& fit, const std::string& title) {
    const Comb& c = fit.comb;
    const double radius = c.diameter / 2;
    std::string scad;
    // An empty title becomes "A song"; both titles go through oneLine.
    scad += "// " + oneLine(title.empty() ? std::string("A song") : title) + ": a drum for the " +
            oneLine(c.title) + " (" + c.name + "), made by Qazmir.\n";
    scad +=
        "// Millimetres. Each pin is [tooth, angle in degrees]: a square pin as wide as `pin`,\n"
        "// standing `height` above the drum at z = first + tooth * pitch, towards the angle.\n";
    scad += "diameter = " + scadNumber(c.diameter) + ";\n";
    scad += "length = " + scadNumber(c.length) + ";\n";
    scad += "first = " + scadNumber(c.first) + ";\n";
    scad += "pitch = " + scadNumber(c.pitch) + ";\n";
    scad += "pin = " + scadNumber(c.pin) + ";\n";
    scad += "height = " + scadNumber(c.height) + ";\n";
    scad += "axle = " + scadNumber(c.axle) + ";\n";
    // The drum cylinder gets the same number of facets as the mesh's rings.
    scad += "segments = " + std::to_string(kRingSegments) + ";\n";
    scad += "pins = [\n";
    // One [tooth, angle] row per pin, in the order pinPlaces returns them.
    for (const PinPlace& p : pinPlaces(fit))
        scad += "  [" + std::to_string(p.tooth) + ", " + scadNumber(p.angle) + "],\n";
    scad += "];\n\n";
    // The pin starts a little inside the drum's facets, so that the union joins them.
    scad +=
        "sunk = " + scadNumber(radius - radius * std::cos(3.14159265358979 / 90) + 0.05) + ";\n\n";
    // pin_at rotates a box about z; before the rotation it runs along x from radius - sunk to
    // radius + height, is centred across the pin's width in y, and is centred on the tooth's z.
    // The axle cylinder starts 1 mm below z = 0 and is 2 mm longer than the drum, so it cuts
    // through both ends without coincident faces.
    scad +=
        "module pin_at(tooth, angle) {\n"
        "  rotate([0, 0, angle])\n"
        "    translate([diameter / 2 - sunk, -pin / 2, first + tooth * pitch - pin / 2])\n"
        "      cube([height + sunk, pin, pin]);\n"
        "}\n\n"
        "difference() {\n"
        "  union() {\n"
        "    cylinder(d = diameter, h = length, $fn = segments);\n"
        "    for (p = pins) pin_at(p[0], p[1]);\n"
        "  }\n"
        "  if (axle > 0)\n"
        "    translate([0, 0, -1]) cylinder(d = axle, h = length + 2, $fn = 60);\n"
        "}\n";
    return scad;
}

}  // namespace qz
