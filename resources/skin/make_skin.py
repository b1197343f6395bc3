#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the main window's skin, main.svg: a walnut music box seen from the front.

The window is a frameless 273 x 405 rectangle, so the box fills it edge to edge. The five image buttons
are drawn by the program over recesses made for them here; the song's name is drawn by the program on the
ebony plaque. Run from anywhere: python3 resources/skin/make_skin.py (writes main.svg beside this file).
Wood grain comes from a seeded random generator, so the output is the same on every run.
"""

import math
import os
import random

W, H = 273, 405

# Where the program places its buttons (x, y, w, h): the recesses below are cut around these.
BUTTONS = {
    "load": (50, 64, 139, 29),
    "play": (89, 112, 62, 30),
    "rewind": (70, 168, 99, 21),
    "stop": (89, 208, 57, 30),
    "end": (93, 256, 53, 25),
}
# The dark plate for the song's name: the program centres pale yellow text on x = 123, top 304.
PLAQUE = (13, 298, 220, 30)
# The lid's front edge: the latch (Load) hangs just below it.
LID_EDGE = 52
PANEL = (60, 103, 121, 188)
KEY_CENTRE = (228, 176)
DRAWER = (13, 340, 220, 40)


def f(v):
    """A coordinate as short text: two decimals at most, no trailing zeros."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


class Svg:
    def __init__(self):
        self.defs = []
        self.body = []

    def linear(self, gid, x1, y1, x2, y2, stops):
        self.defs.append(
            f'<linearGradient id="{gid}" x1="{f(x1)}" y1="{f(y1)}" x2="{f(x2)}" y2="{f(y2)}" gradientUnits="userSpaceOnUse">'
            + "".join(stop(*s) for s in stops)
            + "</linearGradient>"
        )
        return f"url(#{gid})"

    def radial(self, gid, cx, cy, r, stops):
        self.defs.append(
            f'<radialGradient id="{gid}" cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}"'
            ' gradientUnits="userSpaceOnUse">' + "".join(stop(*s) for s in stops) + "</radialGradient>"
        )
        return f"url(#{gid})"

    def add(self, text):
        self.body.append(text)

    def text(self):
        return (
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            "<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n"
            f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{W}" height="{H}" '
            f'viewBox="0 0 {W} {H}">\n'
            "<title>Qazmir: a walnut music box</title>\n"
            "<defs>\n" + "\n".join(self.defs) + "\n</defs>\n" + "\n".join(self.body) + "\n</svg>\n"
        )


def stop(offset, colour, opacity=1.0):
    o = f' stop-opacity="{f(opacity)}"' if opacity != 1.0 else ""
    return f'<stop offset="{f(offset)}" stop-color="{colour}"{o}/>'


def rect(x, y, w, h, fill, rx=0, extra=""):
    r = f' rx="{f(rx)}"' if rx else ""
    return f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}"{r} fill="{fill}"{extra}/>'


def smooth_path(points):
    """A Catmull-Rom curve through the points, as cubic Bezier segments."""
    d = [f"M{f(points[0][0])},{f(points[0][1])}"]
    for i in range(len(points) - 1):
        p0 = points[max(i - 1, 0)]
        p1, p2 = points[i], points[i + 1]
        p3 = points[min(i + 2, len(points) - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d.append(f"C{f(c1[0])},{f(c1[1])} {f(c2[0])},{f(c2[1])} {f(p2[0])},{f(p2[1])}")
    return "".join(d)


def grain(svg, rng, x0, x1, y0, y1, lines, dark, light, waviness=1.0):
    """Horizontal wood grain between x0..x1: wavy strokes, a few with a slow 'cathedral' swell.

    Strokes stay inside y0..y1 so that a panel's grain never spills over its frame.
    """
    span = y1 - y0
    for i in range(lines):
        base = y0 + (i + rng.uniform(0.15, 0.85)) * span / lines
        a1, f1, p1 = rng.uniform(0.3, 1.4) * waviness, rng.uniform(0.008, 0.02), rng.uniform(0, 6.3)
        a2, f2, p2 = rng.uniform(0.1, 0.5) * waviness, rng.uniform(0.03, 0.06), rng.uniform(0, 6.3)
        swell_at = rng.uniform(x0, x1)
        swell = rng.choice([0, 0, 0, rng.uniform(-4, 4) * waviness])
        pts = []
        steps = max(3, int((x1 - x0) / 16))
        for k in range(steps + 1):
            x = x0 + (x1 - x0) * k / steps
            y = base + a1 * math.sin(x * f1 + p1) + a2 * math.sin(x * f2 + p2)
            y += swell * math.exp(-(((x - swell_at) / 30) ** 2))
            pts.append((x, min(max(y, y0 + 0.5), y1 - 0.5)))
        is_dark = rng.random() < 0.62
        colour = dark if is_dark else light
        opacity = rng.uniform(0.12, 0.34) if is_dark else rng.uniform(0.06, 0.16)
        width = rng.uniform(0.35, 1.5) if is_dark else rng.uniform(0.4, 1.1)
        svg.add(
            f'<path d="{smooth_path(pts)}" fill="none" stroke="{colour}" '
            f'stroke-width="{f(width)}" stroke-opacity="{f(opacity)}"/>'
        )


def walnut_body(svg, rng):
    svg.add(rect(0, 0, W, H, svg.linear("walnut", 0, 0, 0, H, [(0, "#62391f"), (0.5, "#56301b"), (1, "#46261a")])))
    grain(svg, rng, 0, W, LID_EDGE, H, 64, "#24120a", "#a0673c")
    # Light from the upper left: a broad sheen over the front.
    svg.add(rect(0, LID_EDGE, W, H - LID_EDGE, svg.radial(
        "sheen", 70, 120, 260, [(0, "#ffe2b8", 0.16), (0.6, "#ffe2b8", 0.04), (1, "#ffe2b8", 0)])))
    # Rounded vertical corners of the box: lit on the left, in shade on the right.
    svg.add(rect(0, LID_EDGE, 7, H - LID_EDGE, svg.linear(
        "cornerL", 0, 0, 7, 0, [(0, "#2b170c", 0.7), (0.25, "#c48a58", 0.35), (1, "#c48a58", 0)])))
    svg.add(rect(W - 8, LID_EDGE, 8, H - LID_EDGE, svg.linear(
        "cornerR", W - 8, 0, W, 0, [(0, "#1a0d06", 0), (0.7, "#1a0d06", 0.45), (1, "#0d0603", 0.8)])))


def lid(svg, rng):
    """The top of the box, seen a little from above, with the works behind a glass window."""
    svg.add(rect(0, 0, W, LID_EDGE, svg.linear("lidTop", 0, 0, 0, LID_EDGE, [(0, "#4d2b18"), (1, "#6c4025")])))
    grain(svg, rng, 0, W, 0, LID_EDGE - 4, 14, "#24120a", "#b57a48", 0.5)
    # Back edge in shadow, so that the top reads as a surface tilting away.
    svg.add(rect(0, 0, W, 6, svg.linear("lidBack", 0, 0, 0, 6, [(0, "#120905", 0.7), (1, "#120905", 0)])))
    works(svg, rng)
    # The lid's rounded front edge, overhanging the front, and its shadow on the front.
    svg.add(rect(0, LID_EDGE - 5, W, 8, svg.linear("lidEdge", 0, LID_EDGE - 5, 0, LID_EDGE + 3, [
        (0, "#3a2011"), (0.25, "#c08650"), (0.45, "#8a5431"), (1, "#2d170b")])))
    svg.add(rect(0, LID_EDGE + 3, W, 7, svg.linear("lidShadow", 0, LID_EDGE + 3, 0, LID_EDGE + 10, [
        (0, "#0d0603", 0.55), (1, "#0d0603", 0)])))


def works(svg, rng):
    """Cylinder, comb and spring barrel seen through the glass."""
    gx, gy, gw, gh = 16, 9, 241, 34
    # Brass bezel and the dark cavity behind the glass.
    svg.add(rect(gx - 3, gy - 3, gw + 6, gh + 6, svg.linear("bezel", 0, gy - 3, 0, gy + gh + 3, [
        (0, "#6e4f1c"), (0.3, "#e6c872"), (0.7, "#a77d2c"), (1, "#f3dc95")]), rx=4))
    svg.add(rect(gx, gy, gw, gh, svg.linear("cavity", 0, gy, 0, gy + gh, [
        (0, "#0c0704"), (0.5, "#24170d"), (1, "#3a2617")]), rx=2))
    # Bedplate: the gilt casting the works stand on.
    svg.add(rect(gx + 3, gy + 25, gw - 6, 8, svg.linear("bed", 0, gy + 25, 0, gy + 33, [
        (0, "#8f7433"), (0.5, "#c9aa58"), (1, "#6f5520")]), rx=1))
    cylinder(svg, rng, 40, 186, gy + 6, 13)
    comb(svg, 40, 186, gy + 21, gy + 30)
    spring_barrel(svg, 224, gy + 16)
    # Glass: a faint sheen and two reflections across it.
    svg.add(rect(gx, gy, gw, gh, svg.linear("glass", 0, gy, 0, gy + gh, [
        (0, "#ffffff", 0.14), (0.45, "#ffffff", 0.03), (1, "#ffffff", 0.08)]), rx=2))
    for x, w, o in ((52, 16, 0.13), (74, 6, 0.09), (176, 10, 0.08)):
        svg.add(f'<polygon points="{f(x)},{gy} {f(x + w)},{gy} {f(x + w - 14)},{gy + gh} {f(x - 14)},{gy + gh}" '
                f'fill="#ffffff" fill-opacity="{f(o)}"/>')


def cylinder(svg, rng, x0, x1, y, h):
    # Bearings at both ends.
    for bx in (x0 - 9, x1 + 3):
        svg.add(rect(bx, y - 3, 6, h + 12, svg.linear(f"brg{bx}", bx, 0, bx + 6, 0, [
            (0, "#7a5d22"), (0.45, "#f2d98f"), (1, "#8a6a28")]), rx=1.5))
        svg.add(f'<circle cx="{f(bx + 3)}" cy="{f(y + h / 2)}" r="1.3" fill="#4a3510"/>')
    svg.add(rect(x0 - 4, y + h / 2 - 1.2, x1 - x0 + 8, 2.4, "#b8b8b0"))
    svg.add(rect(x0, y, x1 - x0, h, svg.linear("cyl", 0, y, 0, y + h, [
        (0, "#4a3510"), (0.2, "#c9a446"), (0.38, "#fff1b8"), (0.55, "#d8b455"), (1, "#4d3711")]), rx=1))
    # Steel pins, sparse where the drum turns away from us.
    for _ in range(70):
        px = rng.uniform(x0 + 2, x1 - 2)
        t = rng.uniform(0.08, 0.92)
        py = y + h * (0.5 - 0.5 * math.cos(math.pi * t))
        bright = 1 - abs(t - 0.38) * 1.6
        colour = "#f4f1e6" if bright > 0.55 else "#c9c6bb" if bright > 0.2 else "#6d6558"
        svg.add(f'<circle cx="{f(px)}" cy="{f(py)}" r="0.4" fill="{colour}" fill-opacity="0.85"/>')
    for ex in (x0, x1):
        svg.add(f'<ellipse cx="{f(ex)}" cy="{f(y + h / 2)}" rx="1.6" ry="{f(h / 2)}" fill="#8e6c25"/>')


def comb(svg, x0, x1, tips, base):
    teeth = 52
    pitch = (x1 - x0) / teeth
    for i in range(teeth):
        x = x0 + i * pitch + 0.35
        # Bass teeth (left) are longer and carry lead weights below.
        top = tips + 0.8 + 1.5 * i / teeth
        svg.add(rect(x, top, pitch - 0.7, base - top, "url(#steel)"))
    svg.defs.append(
        '<linearGradient id="steel" x1="0" y1="0" x2="0" y2="1">'
        + stop(0, "#f4f7fa") + stop(0.5, "#b9c0c8") + stop(1, "#6d737b")
        + "</linearGradient>"
    )
    svg.add(rect(x0 - 3, base - 1, x1 - x0 + 6, 4, svg.linear("combBase", 0, base - 1, 0, base + 3, [
        (0, "#e8edf2"), (0.5, "#9aa1aa"), (1, "#5b6068")]), rx=0.8))
    for sx in range(int(x0) + 6, int(x1), 22):
        svg.add(f'<circle cx="{sx}" cy="{f(base + 1)}" r="1" fill="#3e4248"/>')


def spring_barrel(svg, cx, cy):
    """The mainspring barrel with its ratchet wheel (what the key on the front winds) and the governor."""
    # The barrel's great wheel: fine teeth all round, the pitch of a small gear.
    teeth = []
    n = 44
    for i in range(n):
        for k, r in ((0, 13.5), (0.3, 14.6), (0.55, 14.6), (0.85, 13.5)):
            a = 2 * math.pi * (i + k) / n
            teeth.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    pts = " ".join(f"{f(x)},{f(y)}" for x, y in teeth)
    svg.add(f'<polygon points="{pts}" fill="#a37b2c" stroke="#4a3510" stroke-width="0.3"/>')
    svg.add(f'<circle cx="{cx}" cy="{cy}" r="13.5" fill="{svg.radial("barrel", cx - 4, cy - 5, 17, [(0, "#fff0b0"), (0.5, "#caa24a"), (1, "#6a4d16")])}"/>')
    svg.add(f'<circle cx="{cx}" cy="{cy}" r="9.5" fill="none" stroke="#7a5a1c" stroke-width="0.6"/>')
    svg.add(f'<circle cx="{cx}" cy="{cy}" r="3.6" fill="{svg.radial("arbor", cx - 1, cy - 1, 4, [(0, "#f5f7f9"), (1, "#6d737b")])}"/>')
    svg.add(f'<rect x="{cx - 1.4}" y="{cy - 1.4}" width="2.8" height="2.8" fill="#3e4248" transform="rotate(30 {cx} {cy})"/>')
    # The governor's fly, an air brake spinning too fast to see sharply.
    fx = cx - 27
    svg.add(rect(fx - 0.8, cy - 12, 1.6, 21, "#aab0b8"))
    svg.add(f'<ellipse cx="{fx}" cy="{cy - 5}" rx="6.5" ry="2.4" fill="#e4e7ea" fill-opacity="0.4"/>')
    svg.add(f'<ellipse cx="{fx}" cy="{cy - 5}" rx="6.5" ry="2.4" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="0.5"/>')


def recess(svg, name, x, y, w, h):
    """A brass-rimmed pocket in the wood for one button."""
    svg.add(rect(x - 4.5, y - 4.5, w + 9, h + 9, "url(#rim)", rx=6.5))
    svg.add(rect(x - 3, y - 3, w + 6, h + 6, "url(#rimInner)", rx=5))
    svg.add(rect(x - 2, y - 2, w + 4, h + 4, svg.linear(f"pocket_{name}", 0, y - 2, 0, y + h + 2, [
        (0, "#050201"), (0.6, "#1c0f07"), (1, "#4a2c18")]), rx=4.5))


def rim_gradients(svg):
    svg.defs.append(
        '<linearGradient id="rim" x1="0" y1="0" x2="0" y2="1">'
        + stop(0, "#fbeaa8") + stop(0.35, "#d2a94a") + stop(0.7, "#8c6520") + stop(1, "#5a3e10")
        + "</linearGradient>"
    )
    svg.defs.append(
        '<linearGradient id="rimInner" x1="0" y1="0" x2="0" y2="1">'
        + stop(0, "#5a3e10") + stop(0.5, "#a27a2c") + stop(1, "#f3dd92")
        + "</linearGradient>"
    )


def latch(svg):
    """The lid's brass catch: an escutcheon around Load, with the hook reaching up into the lid."""
    x, y, w, h = BUTTONS["load"]
    cx = x + w / 2
    plate = (
        f"M{f(x - 10)},{f(y + h / 2)} "
        f"C{f(x - 10)},{f(y - 6)} {f(x + 8)},{f(y - 8)} {f(cx - 18)},{f(y - 7)} "
        f"L{f(cx + 18)},{f(y - 7)} "
        f"C{f(x + w - 8)},{f(y - 8)} {f(x + w + 10)},{f(y - 6)} {f(x + w + 10)},{f(y + h / 2)} "
        f"C{f(x + w + 10)},{f(y + h + 6)} {f(x + w - 8)},{f(y + h + 8)} {f(cx + 18)},{f(y + h + 7)} "
        f"L{f(cx - 18)},{f(y + h + 7)} "
        f"C{f(x + 8)},{f(y + h + 8)} {f(x - 10)},{f(y + h + 6)} {f(x - 10)},{f(y + h / 2)} Z"
    )
    svg.add(f'<path d="{plate}" fill="#0d0603" fill-opacity="0.35" transform="translate(1.5,2)"/>')
    svg.add(f'<path d="{plate}" fill="{svg.linear("latchPlate", 0, y - 8, 0, y + h + 8, [(0, "#f7e39a"), (0.3, "#d6ad4c"), (0.75, "#a27626"), (1, "#6b4a14")])}" '
            'stroke="#4a3208" stroke-width="0.8"/>')
    # Screws at both ends of the escutcheon.
    for sx in (x - 4.5, x + w + 4.5):
        screw(svg, sx, y + h / 2, 2.6)
    # The hook over the lid's edge.
    svg.add(rect(cx - 9, LID_EDGE - 9, 18, y - LID_EDGE + 5, svg.linear("hook", cx - 9, 0, cx + 9, 0, [
        (0, "#8a6420"), (0.4, "#fbe7a2"), (1, "#7a5618")]), rx=3))
    svg.add(f'<circle cx="{f(cx)}" cy="{LID_EDGE - 4}" r="2" fill="#5a3e10"/>')


def screw(svg, cx, cy, r):
    svg.add(f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fill="{svg.radial(f"screw{int(cx)}_{int(cy)}", cx - r / 3, cy - r / 3, r * 1.4, [(0, "#fff3c4"), (0.6, "#c49b40"), (1, "#5f4310")])}" '
            'stroke="#4a3208" stroke-width="0.4"/>')
    svg.add(f'<line x1="{f(cx - r * 0.75)}" y1="{f(cy + r * 0.3)}" x2="{f(cx + r * 0.75)}" y2="{f(cy - r * 0.3)}" '
            'stroke="#4a3208" stroke-width="0.7"/>')


def panel(svg, rng):
    """An inlaid rosewood panel behind the column of buttons, edged with boxwood stringing."""
    x, y, w, h = PANEL
    svg.add(rect(x - 1, y - 1, w + 2, h + 2, "#1d0e07", extra=' fill-opacity="0.6"'))
    svg.add(rect(x, y, w, h, svg.linear("rosewood", x, y, x + w, y + h, [
        (0, "#5b2818"), (0.5, "#4a1f13"), (1, "#3a170e")])))
    grain(svg, rng, x, x + w, y, y + h, 40, "#1a0805", "#b0603a", 0.8)
    svg.add(rect(x + 3.5, y + 3.5, w - 7, h - 7, "none",
                 extra=' stroke="#e6cf9c" stroke-width="1" stroke-opacity="0.85"'))
    svg.add(rect(x + 5, y + 5, w - 10, h - 10, "none",
                 extra=' stroke="#1a0805" stroke-width="0.8" stroke-opacity="0.6"'))
    # Mother-of-pearl inlays in the corners.
    for cx, cy in ((x + 12, y + 12), (x + w - 12, y + 12), (x + 12, y + h - 12), (x + w - 12, y + h - 12)):
        pearl(svg, cx, cy, 3.2)


def pearl(svg, cx, cy, r):
    d = f"M{f(cx)},{f(cy - r)} L{f(cx + r * 0.7)},{f(cy)} L{f(cx)},{f(cy + r)} L{f(cx - r * 0.7)},{f(cy)} Z"
    svg.add(f'<path d="{d}" fill="{svg.radial(f"pearl{int(cx)}_{int(cy)}", cx - r / 3, cy - r / 3, r * 1.3, [(0, "#ffffff"), (0.45, "#f4e6f0"), (0.75, "#cfe3ec"), (1, "#b7a8c4")])}" '
            'stroke="#3b1a0e" stroke-width="0.4"/>')


def winding_key(svg):
    """A butterfly key standing out of a brass rosette on the right of the front: it winds the spring."""
    cx, cy = KEY_CENTRE
    rose_y = cy + 42
    # Rosette the shaft enters.
    svg.add(f'<circle cx="{cx + 1.5}" cy="{rose_y + 2}" r="13" fill="#0d0603" fill-opacity="0.4"/>')
    svg.add(f'<circle cx="{cx}" cy="{rose_y}" r="13" fill="{svg.radial("rose", cx - 4, rose_y - 5, 16, [(0, "#fff2bd"), (0.55, "#c99f42"), (1, "#6b4b14")])}" stroke="#4a3208" stroke-width="0.8"/>')
    petals = []
    for i in range(12):
        a = 2 * math.pi * i / 12
        petals.append(f'<circle cx="{f(cx + 10 * math.cos(a))}" cy="{f(rose_y + 10 * math.sin(a))}" r="1.1" fill="#7a561a"/>')
    svg.add("".join(petals))
    svg.add(f'<circle cx="{cx}" cy="{rose_y}" r="6.5" fill="{svg.radial("roseIn", cx + 2, rose_y + 2, 8, [(0, "#e9cd7b"), (1, "#5f4210")])}"/>')
    # Shaft from the rosette up to the bow, widening into the collar.
    svg.add(rect(cx - 3.5, cy + 10, 7, rose_y - cy - 10, svg.linear("shaft", cx - 3.5, 0, cx + 3.5, 0, [
        (0, "#7a5618"), (0.4, "#fbe7a2"), (1, "#6b4a14")])))
    svg.add(rect(cx - 5.5, cy + 6, 11, 6, svg.linear("collar", cx - 6, 0, cx + 6, 0, [
        (0, "#6b4a14"), (0.35, "#fff0b8"), (1, "#5f4210")]), rx=2))
    # The bow: two wings rising from a narrow neck, each pierced with a heart.
    def wing(side):
        pts = [(3, -5), (6, -14), (14, -27), (24, -26), (34, -25), (36, -12), (31, -4),
               (26, 4), (14, 8), (3, 6)]
        if side < 0:
            pts = pts[::-1]
        return [(cx + side * x, cy + y) for x, y in pts]

    right, left = wing(1), wing(-1)

    def curves(pts):
        return " ".join(f"C{f(pts[i][0])},{f(pts[i][1])} {f(pts[i + 1][0])},{f(pts[i + 1][1])} "
                        f"{f(pts[i + 2][0])},{f(pts[i + 2][1])}" for i in range(1, len(pts) - 1, 3))

    wings = (f"M{f(right[0][0])},{f(right[0][1])} {curves(right)} "
             f"L{f(left[0][0])},{f(left[0][1])} {curves(left)} Q{cx},{cy - 7} {f(right[0][0])},{f(right[0][1])} Z ")
    hearts = "".join(heart(cx + side * 22, cy - 12, 8.5) for side in (-1, 1))
    bow = wings + hearts
    svg.add(f'<path d="{bow}" fill="#0d0603" fill-opacity="0.4" fill-rule="evenodd" transform="translate(2.5,3.5)"/>')
    svg.add(f'<path d="{bow}" fill-rule="evenodd" fill="{svg.linear("bow", cx - 30, cy - 26, cx + 24, cy + 10, [(0, "#fff4c2"), (0.3, "#e7c66a"), (0.65, "#b28530"), (1, "#6b4a14")])}" '
            'stroke="#4a3208" stroke-width="0.9"/>')
    # Light catching the rounded upper edges of the wings.
    for side in (-1, 1):
        svg.add(f'<path d="M{cx + side * 9},{cy - 16} C{cx + side * 13},{cy - 23} {cx + side * 18},{cy - 25} {cx + side * 25},{cy - 24.5}" '
                f'fill="none" stroke="#fffbe6" stroke-width="1.3" stroke-opacity="{0.85 if side < 0 else 0.55}" stroke-linecap="round"/>')
    # The boss riveting bow to shaft.
    svg.add(f'<circle cx="{cx}" cy="{cy + 1}" r="4.6" fill="{svg.radial("boss", cx - 1.5, cy - 0.5, 6, [(0, "#fff6d0"), (0.6, "#c99f42"), (1, "#6b4a14")])}" stroke="#4a3208" stroke-width="0.7"/>')


def heart(x, y, size):
    """A heart-shaped piercing centred at x, y, size wide."""
    s = size / 2
    return (
        f"M{f(x)},{f(y + s * 1.05)} "
        f"C{f(x - s * 0.4)},{f(y + s * 0.6)} {f(x - s * 1.05)},{f(y + s * 0.1)} {f(x - s)},{f(y - s * 0.4)} "
        f"C{f(x - s * 0.95)},{f(y - s * 1.05)} {f(x - s * 0.15)},{f(y - s * 1.1)} {f(x)},{f(y - s * 0.5)} "
        f"C{f(x + s * 0.15)},{f(y - s * 1.1)} {f(x + s * 0.95)},{f(y - s * 1.05)} {f(x + s)},{f(y - s * 0.4)} "
        f"C{f(x + s * 1.05)},{f(y + s * 0.1)} {f(x + s * 0.4)},{f(y + s * 0.6)} {f(x)},{f(y + s * 1.05)} Z "
    )


def plaque(svg):
    x, y, w, h = PLAQUE
    svg.add(rect(x - 3, y - 3, w + 6, h + 6, "#0d0603", rx=5, extra=' fill-opacity="0.4" transform="translate(1,1.5)"'))
    svg.add(rect(x - 3, y - 3, w + 6, h + 6, "url(#rim)", rx=5))
    svg.add(rect(x - 1.5, y - 1.5, w + 3, h + 3, "url(#rimInner)", rx=4))
    svg.add(rect(x, y, w, h, svg.linear("ebony", 0, y, 0, y + h, [
        (0, "#07040a"), (0.2, "#1a1113"), (0.8, "#221817"), (1, "#34261f")]), rx=3))
    # Faint figure in the ebony, kept well below the text's contrast.
    svg.add(rect(x + 2, y + 2, w - 4, 4, "#ffffff", rx=2, extra=' fill-opacity="0.035"'))


def drawer(svg, rng):
    """A shallow drawer for spare tune sheets, with a small brass knob."""
    x, y, w, h = DRAWER
    svg.add(rect(x - 1.5, y - 1.5, w + 3, h + 3, "#0a0502", rx=2))
    svg.add(rect(x, y, w, h, svg.linear("drawerFront", 0, y, 0, y + h, [
        (0, "#6a3f24"), (1, "#4d2a18")]), rx=1.5))
    grain(svg, rng, x, x + w, y + 1, y + h - 1, 12, "#24120a", "#a0673c", 0.7)
    svg.add(rect(x, y, w, 2, "#e0a872", extra=' fill-opacity="0.25"'))
    kx, ky = x + w / 2, y + h / 2
    svg.add(f'<ellipse cx="{f(kx + 1.5)}" cy="{f(ky + 3)}" rx="7" ry="6" fill="#0d0603" fill-opacity="0.45"/>')
    svg.add(f'<circle cx="{f(kx)}" cy="{f(ky)}" r="6.5" fill="{svg.radial("knob", kx - 2.5, ky - 2.5, 8, [(0, "#fff6cf"), (0.35, "#e0b75a"), (1, "#6b4a14")])}" stroke="#4a3208" stroke-width="0.7"/>')


def plinth(svg):
    y = DRAWER[1] + DRAWER[3] + 6
    svg.add(rect(0, y, W, H - y, svg.linear("plinth", 0, y, 0, H, [
        (0, "#1e0f07"), (0.12, "#c28a57"), (0.3, "#7a4828"), (0.55, "#4a2816"), (0.75, "#8a5532"), (1, "#24120a")])))


def main():
    rng = random.Random(1873)
    svg = Svg()
    rim_gradients(svg)
    walnut_body(svg, rng)
    lid(svg, rng)
    panel(svg, rng)
    latch(svg)
    for name, (x, y, w, h) in BUTTONS.items():
        recess(svg, name, x, y, w, h)
    winding_key(svg)
    plaque(svg)
    drawer(svg, rng)
    plinth(svg)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "main.svg")
    with open(out, "w", encoding="utf-8", newline="\n") as fh:
        fh.write(svg.text())


if __name__ == "__main__":
    main()
