#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a strip's cutter files as a maker's tools would and checks them against its CSV listing.

check_cutter.py OUT.dxf OUT-cut.svg OUT.csv EDGE PITCH HOLE BED_WIDTH
Prints one line per fault and "ok" when there is none.
"""
import csv
import sys
import xml.etree.ElementTree as ET

import ezdxf

TOLERANCE = 0.05


def main():
    dxf_path, svg_path, csv_path = sys.argv[1:4]
    edge, pitch, hole, bed_width = (float(v) for v in sys.argv[4:8])
    faults = []

    doc = ezdxf.readfile(dxf_path)
    auditor = doc.audit()
    for e in auditor.errors:
        faults.append("audit error: %s" % e.message)
    for e in auditor.fixes:
        faults.append("audit fix: %s" % e.message)
    if doc.header.get("$INSUNITS") != 4:
        faults.append("$INSUNITS is %s" % doc.header.get("$INSUNITS"))
    for name in ("CUT", "ENGRAVE"):
        if name not in doc.layers:
            faults.append("no layer " + name)

    msp = doc.modelspace()
    pieces = []
    circles = []
    for e in msp:
        layer = e.dxf.layer
        kind = e.dxftype()
        if layer == "CUT" and kind == "LWPOLYLINE":
            if not e.closed:
                faults.append("an open outline on CUT")
            pts = [(p[0], p[1]) for p in e.get_points()]
            xs = [p[0] for p in pts]
            ys = [p[1] for p in pts]
            pieces.append((min(xs), max(xs), min(ys), max(ys)))
        elif layer == "CUT" and kind == "CIRCLE":
            circles.append((e.dxf.center.x, e.dxf.center.y, e.dxf.radius))
        elif layer == "ENGRAVE" and kind not in ("LINE", "LWPOLYLINE"):
            faults.append("%s on ENGRAVE" % kind)
        elif layer not in ("CUT", "ENGRAVE"):
            faults.append("%s on layer %s" % (kind, layer))

    holes = []
    with open(csv_path, newline="") as f:
        for row in csv.DictReader(f):
            if row["status"] in ("on-comb", "folded", "moved"):
                holes.append((float(row["x_mm"]), int(row["line"])))
    if len(circles) != len(holes):
        faults.append("%d circles for %d holes" % (len(circles), len(holes)))
    for left, right, bottom, top in pieces:
        if right - left > bed_width + 1e-6:
            faults.append("a piece of %.3f mm on a bed of %.3f" % (right - left, bed_width))

    # Each circle in its piece, where the strip has it: the piece's holes, taken along the strip,
    # are the listing's holes less the one length cut off before the piece.
    placed = []
    for x, y, r in circles:
        if abs(2 * r - hole) > 1e-6:
            faults.append("a circle of %.4f mm" % (2 * r))
        inside = [p for p in pieces if p[0] <= x <= p[1] and p[2] <= y <= p[3]]
        if len(inside) != 1:
            faults.append("a circle at (%.3f, %.3f) in %d pieces" % (x, y, len(inside)))
            continue
        left, right, bottom, top = inside[0]
        across = top - y
        line = round((across - edge) / pitch)
        if abs(across - (edge + line * pitch)) > TOLERANCE:
            faults.append("a circle %.3f mm from its piece's edge, off its line" % across)
        placed.append((pieces.index(inside[0]), x - left, line))
    expected = sorted(holes)
    order = sorted(range(len(pieces)), key=lambda i: (pieces[i][0] // (bed_width + 1), -pieces[i][3]))
    got = []
    for rank, i in enumerate(order):
        mine = sorted((along, line) for (p, along, line) in placed if p == i)
        got.append(mine)
    flat = [h for piece in got for h in piece]
    if len(flat) == len(expected):
        at = 0
        for piece in got:
            if not piece:
                continue
            offset = expected[at][0] - piece[0][0]
            for along, line in piece:
                x, want = expected[at]
                if abs(along + offset - x) > TOLERANCE or line != want:
                    faults.append("hole %d at %.3f on line %d, not %.3f on %d" % (at, along + offset, line, x, want))
                    break
                at += 1

    tree = ET.parse(svg_path)
    ns = "{http://www.w3.org/2000/svg}"
    svg_circles = 0
    for group in tree.getroot().iter(ns + "g"):
        stroke = group.get("stroke")
        if group.get("fill") != "none":
            faults.append("group %s filled" % group.get("id"))
        if group.get("id") == "CUT" and (stroke != "#ff0000" or group.get("stroke-width") != "0.01"):
            faults.append("cuts stroked %s %s" % (stroke, group.get("stroke-width")))
        if group.get("id") == "ENGRAVE" and (stroke != "#0000ff" or group.get("stroke-width") != "0.1"):
            faults.append("engraving stroked %s %s" % (stroke, group.get("stroke-width")))
        if group.get("id") == "CUT":
            svg_circles = len(list(group.iter(ns + "circle")))
    if svg_circles != len(circles):
        faults.append("%d circles in the cut SVG, %d in the DXF" % (svg_circles, len(circles)))

    for fault in faults[:20]:
        print(fault)
    if not faults:
        print("ok")


main()
