// SPDX-License-Identifier: GPL-3.0-or-later
// The cutter's drawing as an SVG file: red hairline cuts, blue engraving, nothing filled, as
// laser software tells cutting from engraving by colour.

#include <cstdio>
#include <string>

#include "strip/strip_cutter.h"

namespace qz {

namespace {

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::string points(const Stroke& s) {
    std::string text;
    for (const StrokePoint& p : s) {
        if (!text.empty())
            text += ' ';
        text += number(p[0]) + ',' + number(p[1]);
    }
    return text;
}

}  // namespace

ByteSink stripCutterSvg(const CutterDrawing& drawing) {
    const std::string w = number(drawing.width);
    const std::string h = number(drawing.height);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
        w + "mm\" height=\"" + h + "mm\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    svg += "<g id=\"CUT\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.01\">\n";
    for (const Stroke& outline : drawing.cuts) {
        // The outline's last point repeats its first: the polygon closes itself.
        Stroke open(outline.begin(), outline.end() - 1);
        svg += "<polygon points=\"" + points(open) + "\"/>\n";
    }
    for (const CutterHole& hole : drawing.holes) {
        svg += "<circle cx=\"" + number(hole.x) + "\" cy=\"" + number(hole.y) + "\" r=\"" +
               number(hole.diameter / 2) + "\"/>\n";
    }
    svg +=
        "</g>\n<g id=\"ENGRAVE\" fill=\"none\" stroke=\"#0000ff\" stroke-width=\"0.1\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    for (const Stroke& s : drawing.engraving) svg += "<polyline points=\"" + points(s) + "\"/>\n";
    svg += "</g>\n</svg>\n";
    return {svg.begin(), svg.end()};
}

}  // namespace qz
