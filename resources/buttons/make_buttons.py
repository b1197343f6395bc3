#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the five image buttons of the main window in their three looks: <name>-<up|disabled|down>.svg.

Each button is a polished brass push-plate with its symbol engraved and filled with coloured wax or
enamel, made to sit in the brass-rimmed recesses of the skin. The program shows no caption on them, so
the symbol (and, on the two wide plates, engraved lettering drawn as strokes) must say what they do.
Run from anywhere: python3 resources/buttons/make_buttons.py (writes the 15 files beside this script).
"""

import os

SIZES = {
    "load": (139, 29),
    "play": (62, 30),
    "rewind": (99, 21),
    "stop": (57, 30),
    "end": (53, 25),
}
STATES = ("up", "disabled", "down")

BRASS = ["#fff3c4", "#e9c86b", "#c39536", "#8a621e", "#5e3f0e"]
EDGE = "#3f2906"
WAX = "#24150a"
GLINT = "#fff6d2"
GREEN = ("#3fa574", "#17603c", "#0b3a23")
RUBY = ("#e0535a", "#9c1d26", "#5a0b11")


def f(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def hex_rgb(c):
    return int(c[1:3], 16), int(c[3:5], 16), int(c[5:7], 16)


def rgb_hex(r, g, b):
    return "#%02x%02x%02x" % tuple(max(0, min(255, round(v))) for v in (r, g, b))


class Look:
    """How a state alters every colour: pressed brass is in shade, disabled brass turns to dull pewter."""

    def __init__(self, state):
        self.state = state

    def __call__(self, colour):
        r, g, b = hex_rgb(colour)
        if self.state == "down":
            return rgb_hex(r * 0.8, g * 0.78, b * 0.74)
        if self.state == "disabled":
            grey = 0.3 * r + 0.59 * g + 0.11 * b
            mix = [grey * 0.88 + v * 0.12 for v in (r, g, b)]
            return rgb_hex(*(v * 0.5 + 28 for v in mix))
        return colour


# Engraved capitals as strokes on a grid with cap height 9 (x right, y down); (path, advance).
GLYPHS = {
    "L": ("M0.6,0V9H5.4", 6.2),
    "O": ("M3.7,0C-1.1,0 -1.1,9 3.7,9C8.5,9 8.5,0 3.7,0Z", 7.6),
    "A": ("M0,9L3.6,0L7.2,9M1.4,5.9H5.8", 7.4),
    "D": ("M0.7,0V9H2.9C7.5,9 7.5,0 2.9,0Z", 6.6),
    "W": ("M0,0L2.2,9L4.6,2.2L7,9L9.2,0", 9.4),
    "I": ("M0.7,0V9", 1.6),
    "N": ("M0.7,9V0L6.1,9V0", 6.9),
}


def word_width(text, cap, spacing):
    scale = cap / 9
    return sum(GLYPHS[c][1] * scale for c in text) + spacing * (len(text) - 1)


def word(text, x, y, cap, spacing):
    """Path data of the word's strokes with its top-left corner at (x, y)."""
    scale = cap / 9
    parts = []
    for c in text:
        d, adv = GLYPHS[c]
        parts.append(f'<path transform="translate({f(x)},{f(y)}) scale({f(scale)})" d="{d}"/>')
        x += adv * scale + spacing
    return "".join(parts)


class Button:
    def __init__(self, name, state):
        self.name, self.state = name, state
        self.w, self.h = SIZES[name]
        self.look = Look(state)
        self.defs = []
        self.body = []
        self.pressed = 1 if state == "down" else 0

    def c(self, colour):
        return self.look(colour)

    def gradient(self, gid, x1, y1, x2, y2, stops):
        """A gradient in this look's colours; stops are (offset, colour) or (offset, colour, opacity)."""
        markup = []
        for offset, colour, *opacity in stops:
            faded = f' stop-opacity="{f(opacity[0])}"' if opacity else ""
            markup.append(f'<stop offset="{f(offset)}" stop-color="{self.c(colour)}"{faded}/>')
        self.defs.append(
            f'<linearGradient id="{gid}" x1="{f(x1)}" y1="{f(y1)}" x2="{f(x2)}" y2="{f(y2)}" '
            f'gradientUnits="userSpaceOnUse">{"".join(markup)}</linearGradient>'
        )
        return f"url(#{gid})"

    def plate(self):
        """The brass plate; pressed, it sinks one pixel into its recess and its top edge falls in shade."""
        p, w, h = self.pressed, self.w, self.h
        x, y, pw, ph = 0.5 + p, 0.5 + p, w - 1 - p, h - 1 - p
        r = min(4.5, ph / 4)
        self.body.append(
            f'<rect x="{f(x)}" y="{f(y)}" width="{f(pw)}" height="{f(ph)}" rx="{f(r)}" '
            f'fill="{self.gradient("brass", 0, y, 0, y + ph, [(0, BRASS[0]), (0.18, BRASS[1]), (0.55, BRASS[2]), (0.85, BRASS[3]), (1, BRASS[4])])}" '
            f'stroke="{self.c(EDGE)}" stroke-width="1"/>'
        )
        # A bevel: a bright chamfer inside the top edge, a darker one along the bottom.
        self.body.append(
            f'<rect x="{f(x + 1.5)}" y="{f(y + 1.5)}" width="{f(pw - 3)}" height="{f(ph - 3)}" rx="{f(max(r - 1.5, 1))}" '
            f'fill="none" stroke-width="1" stroke="{self.gradient("bevel", 0, y, 0, y + ph, [(0, "#ffffff", 0.85), (0.35, "#ffffff", 0.1), (0.65, "#000000", 0.05), (1, "#000000", 0.3)])}"/>'
        )
        # A soft band of light across the upper face, as polished brass shows a window's reflection.
        self.body.append(
            f'<rect x="{f(x + 3)}" y="{f(y + 2.5)}" width="{f(pw - 6)}" height="{f(ph * 0.32)}" rx="{f(max(r - 2, 1))}" '
            f'fill="{self.gradient("shine", 0, y + 2.5, 0, y + 2.5 + ph * 0.32, [(0, "#ffffff", 0.55), (1, "#ffffff", 0)])}"/>'
        )
        if p:
            self.body.append(
                f'<rect x="{f(x)}" y="{f(y)}" width="{f(pw)}" height="{f(ph)}" rx="{f(r)}" '
                f'fill="{self.gradient("innerTop", 0, y, 0, y + 7, [(0, "#000000", 0.55), (1, "#000000", 0)])}"/>'
            )
            self.body.append(
                f'<rect x="{f(x)}" y="{f(y)}" width="{f(pw)}" height="{f(ph)}" rx="{f(r)}" '
                f'fill="{self.gradient("innerLeft", x, 0, x + 6, 0, [(0, "#000000", 0.4), (1, "#000000", 0)])}"/>'
            )

    def engrave(self, shapes, filled=False, stroke=0.0, enamel=None):
        """An engraved symbol: the bright lower-right wall of the cut showing beside a dark infill.

        shapes is SVG markup without paint; it is drawn twice, once as the glint and once as the infill.
        enamel, a (light, mid, dark) triple, fills the cut with coloured enamel instead of black wax.
        """
        p = self.pressed
        disabled = self.state == "disabled"

        def paint(colour):
            fill = f'fill="{colour}"' if filled else 'fill="none"'
            if not stroke:
                return fill
            return (f'{fill} stroke="{colour}" stroke-width="{f(stroke)}" '
                    'stroke-linecap="round" stroke-linejoin="round"')

        glint_opacity = 0.35 if disabled else 0.75
        self.body.append(f'<g transform="translate({f(p + 0.7)},{f(p + 0.8)})" {paint(self.c(GLINT))} '
                         f'opacity="{f(glint_opacity)}">{shapes}</g>')
        if enamel is not None:
            light, mid, dark = enamel
            ink = self.gradient(f"enamel{len(self.defs)}", 0, self.h * 0.2, 0, self.h * 0.8,
                                [(0, light), (0.5, mid), (1, dark)])
        else:
            ink = self.c(WAX)
        faded = ' opacity="0.55"' if disabled else ""
        self.body.append(f'<g transform="translate({p},{p})" {paint(ink)}{faded}>{shapes}</g>')

    def reveal(self, shapes):
        """Shapes left bare in the wax of an engraving, so that the brass shows through."""
        p = self.pressed
        self.body.append(f'<g transform="translate({p},{p})" fill="{self.c(BRASS[1])}">{shapes}</g>')

    def enamel_glint(self, d):
        """A highlight on a coloured enamel infill, as on a glassy surface."""
        if self.state == "disabled":
            return
        p = self.pressed
        self.body.append(f'<path transform="translate({p},{p})" d="{d}" fill="#ffffff" fill-opacity="0.55"/>')

    def svg(self):
        title = {"up": "", "down": ", pressed", "disabled": ", unavailable"}[self.state]
        return (
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            "<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n"
            f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{self.w}" height="{self.h}" '
            f'viewBox="0 0 {self.w} {self.h}">\n'
            f"<title>{self.name.capitalize()} button{title}</title>\n"
            "<defs>\n" + "\n".join(self.defs) + "\n</defs>\n" + "\n".join(self.body) + "\n</svg>\n"
        )


def draw_play(b):
    cx, cy = b.w / 2 + 1, b.h / 2
    tri = f"M{f(cx - 6.5)},{f(cy - 8.5)}L{f(cx + 8.5)},{f(cy)}L{f(cx - 6.5)},{f(cy + 8.5)}Z"
    b.engrave(f'<path d="{tri}"/>', filled=True, stroke=1.6, enamel=GREEN)
    b.enamel_glint(f"M{f(cx - 4.6)},{f(cy - 5.4)}L{f(cx + 3)},{f(cy - 1.2)}L{f(cx - 4.6)},{f(cy - 2.2)}Z")


def draw_stop(b):
    cx, cy = b.w / 2, b.h / 2
    s = 14
    sq = f'<rect x="{f(cx - s / 2)}" y="{f(cy - s / 2)}" width="{s}" height="{s}" rx="1.6"/>'
    b.engrave(sq, filled=True, enamel=RUBY)
    b.enamel_glint(f"M{f(cx - 5)},{f(cy - 5)}H{f(cx + 5)}L{f(cx + 2)},{f(cy - 2.4)}H{f(cx - 5)}Z")


def draw_end(b):
    cx, cy = b.w / 2, b.h / 2 + 0.5
    r = 7
    # The power symbol: a broken ring with a bar through the gap.
    arc = f"M{f(cx - 3.6)},{f(cy - r + 1.1)}A{r},{r} 0 1,0 {f(cx + 3.6)},{f(cy - r + 1.1)}"
    bar = f"M{f(cx)},{f(cy - r - 1.6)}V{f(cy - 0.8)}"
    b.engrave(f'<path d="{arc}"/><path d="{bar}"/>', stroke=2.2)


def draw_load(b):
    cap, spacing = 9, 2.6
    symbol_w, gap = 21, 8
    total = symbol_w + gap + word_width("LOAD", cap, spacing)
    x0 = (b.w - total) / 2
    top = (b.h - cap) / 2
    # A folder with a note on it: Load opens a song file.
    fx, fy = x0, b.h / 2 - 8.5
    folder = (f'<path d="M{f(fx)},{f(fy + 2)}Q{f(fx)},{f(fy)} {f(fx + 2)},{f(fy)}H{f(fx + 7)}L{f(fx + 9)},{f(fy + 2.5)}'
              f'H{f(fx + 19)}Q{f(fx + 21)},{f(fy + 2.5)} {f(fx + 21)},{f(fy + 4.5)}V{f(fy + 15)}'
              f'Q{f(fx + 21)},{f(fy + 17)} {f(fx + 19)},{f(fy + 17)}H{f(fx + 2)}Q{f(fx)},{f(fy + 17)} {f(fx)},{f(fy + 15)}Z"/>')
    b.engrave(folder, filled=True)
    nx, ny = fx + 9, fy + 13
    b.reveal(
        f'<ellipse cx="{f(nx)}" cy="{f(ny)}" rx="2.6" ry="1.95" transform="rotate(-25 {f(nx)} {f(ny)})"/>'
        f'<rect x="{f(nx + 1.55)}" y="{f(ny - 8)}" width="1.3" height="8"/>'
        f'<path d="M{f(nx + 2.85)},{f(ny - 8)}C{f(nx + 4)},{f(ny - 5.5)} {f(nx + 7.5)},{f(ny - 6)} {f(nx + 6.6)},{f(ny - 2.2)}'
        f'C{f(nx + 6.4)},{f(ny - 4)} {f(nx + 5)},{f(ny - 5)} {f(nx + 2.85)},{f(ny - 5.4)}Z"/>'
    )
    b.engrave(word("LOAD", x0 + symbol_w + gap, top, cap, spacing), stroke=1.5)


def draw_rewind(b):
    """A winding key, the word WIND and a turning arrow, in one line."""
    cap, spacing = 7.4, 2.3
    key_w, arrow_w, gap = 19, 12, 6
    text_w = word_width("WIND", cap, spacing)
    x0 = (b.w - (key_w + gap + text_w + gap + arrow_w)) / 2
    top = (b.h - cap) / 2
    cy = b.h / 2
    # The key lying on its side: two round lobes of the bow on the left, the shaft to the right.
    lx = x0 + 3.6
    bow = (f'<path fill-rule="evenodd" d="M{f(lx + 2)},{f(cy - 1.6)}'
           f'C{f(lx + 2)},{f(cy - 9)} {f(lx - 3.6)},{f(cy - 9)} {f(lx - 3.6)},{f(cy - 4)}'
           f'C{f(lx - 3.6)},{f(cy - 1.4)} {f(lx - 2)},{f(cy - 0.6)} {f(lx - 2)},{f(cy)}'
           f'C{f(lx - 2)},{f(cy + 0.6)} {f(lx - 3.6)},{f(cy + 1.4)} {f(lx - 3.6)},{f(cy + 4)}'
           f'C{f(lx - 3.6)},{f(cy + 9)} {f(lx + 2)},{f(cy + 9)} {f(lx + 2)},{f(cy + 1.6)}Z'
           f'M{f(lx - 0.8)},{f(cy - 4.3)}a1.2,1.2 0 1,0 0.01,0Z'
           f'M{f(lx - 0.8)},{f(cy + 4.3)}a1.2,1.2 0 1,0 0.01,0Z"/>')
    shaft = f'<rect x="{f(lx + 1)}" y="{f(cy - 1.2)}" width="11" height="2.4" rx="0.6"/>'
    bit = f'<rect x="{f(lx + 11.5)}" y="{f(cy - 2.6)}" width="3.4" height="5.2" rx="0.8"/>'
    b.engrave(bow + shaft + bit, filled=True)
    b.engrave(word("WIND", x0 + key_w + gap, top, cap, spacing), stroke=1.35)
    ax, r = x0 + key_w + gap + text_w + gap + arrow_w / 2, 4.6
    arrow = f'<path d="M{f(ax - r)},{f(cy + 1)}A{r},{r} 0 1,1 {f(ax + 2.2)},{f(cy + r - 0.3)}"/>'
    head = f'<path d="M{f(ax - 1.2)},{f(cy + r + 2.2)}L{f(ax + 3.6)},{f(cy + r - 0.1)}L{f(ax - 0.2)},{f(cy + r - 3.6)}Z"/>'
    b.engrave(arrow, stroke=1.4)
    b.engrave(head, filled=True, stroke=0.6)


DRAW = {"load": draw_load, "play": draw_play, "rewind": draw_rewind, "stop": draw_stop, "end": draw_end}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name in SIZES:
        for state in STATES:
            b = Button(name, state)
            b.plate()
            DRAW[name](b)
            with open(os.path.join(here, f"{name}-{state}.svg"), "w", encoding="utf-8", newline="\n") as fh:
                fh.write(b.svg())


if __name__ == "__main__":
    main()
