#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the about window's animation: frame-00.svg ... frame-29.svg, 100 x 144 each.

A small walnut music box with its lid open: a ballerina turns on her spindle in front of the lid's
mirror, the key on the side turns as the spring runs down, and three enamel-coloured notes float up.
The window shows frames 0 to 28 and starts again at 0, so every movement repeats exactly every 29
frames; frame 29 is drawn as the loop continues (it equals frame 0). The frames have no background:
they are drawn over the window's silver.

Python standard library only. Run from anywhere: python3 resources/about/make_frames.py
"""

import math
import os

W, H = 100, 144
FRAMES = 30
LOOP = 29  # frames shown before the window starts again at frame 0

BOX = (10, 98, 72, 34)  # front face: x, y, w, h
CX = BOX[0] + BOX[2] / 2  # the dancer's axis
RIM_Y = 92  # top edge of the open box
SPINDLE_Y = 95.5

SKIN = "#f7dccb"
HAIR = "#5b3520"
NOTE_COLOURS = (("#e0535a", "#7a121b"), ("#3fa574", "#0f4a2d"), ("#5c7fd6", "#1d2f6b"))


def f(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join(f"{f(x)},{f(y)}" for x, y in points)


def smooth_closed(points):
    """A closed Catmull-Rom curve through the points, as cubic Bezier segments."""
    n = len(points)
    d = [f"M{f(points[0][0])},{f(points[0][1])}"]
    for i in range(n):
        p0, p1, p2, p3 = points[i - 1], points[i], points[(i + 1) % n], points[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d.append(f"C{f(c1[0])},{f(c1[1])} {f(c2[0])},{f(c2[1])} {f(p2[0])},{f(p2[1])}")
    return "".join(d) + "Z"


def defs():
    return """<defs>
<radialGradient id="shadow" cx="0.5" cy="0.5" r="0.5">
<stop offset="0" stop-color="#000000" stop-opacity="0.42"/><stop offset="1" stop-color="#000000" stop-opacity="0"/></radialGradient>
<linearGradient id="walnut" x1="0" y1="98" x2="0" y2="132" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#7a4a2b"/><stop offset="0.5" stop-color="#5e351e"/><stop offset="1" stop-color="#3f2314"/></linearGradient>
<linearGradient id="lidWood" x1="0" y1="30" x2="0" y2="92" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#4a2a18"/><stop offset="1" stop-color="#6e4227"/></linearGradient>
<linearGradient id="mirror" x1="20" y1="36" x2="76" y2="88" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#f2f6fa"/><stop offset="0.45" stop-color="#b9c6d3"/><stop offset="1" stop-color="#7f8e9e"/></linearGradient>
<linearGradient id="rim" x1="0" y1="90" x2="0" y2="99" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#b17a4a"/><stop offset="1" stop-color="#5a321c"/></linearGradient>
<linearGradient id="velvet" x1="0" y1="93" x2="0" y2="98" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#3a0710"/><stop offset="1" stop-color="#8f1c2c"/></linearGradient>
<linearGradient id="brass" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#fff1b8"/><stop offset="0.45" stop-color="#d6ae4e"/><stop offset="1" stop-color="#6b4a14"/></linearGradient>
<linearGradient id="brassSide" x1="0" y1="0" x2="1" y2="0">
<stop offset="0" stop-color="#6b4a14"/><stop offset="0.4" stop-color="#fbe7a2"/><stop offset="1" stop-color="#7a5618"/></linearGradient>
<linearGradient id="plinth" x1="0" y1="130" x2="0" y2="137" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#c48a58"/><stop offset="0.4" stop-color="#6e4024"/><stop offset="1" stop-color="#2a160b"/></linearGradient>
<linearGradient id="tutu" x1="0" y1="70" x2="0" y2="82" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#ffffff"/><stop offset="0.6" stop-color="#fbd3e1"/><stop offset="1" stop-color="#e590ad"/></linearGradient>
<linearGradient id="bodice" x1="0" y1="0" x2="1" y2="0">
<stop offset="0" stop-color="#c9587d"/><stop offset="0.45" stop-color="#f29ab8"/><stop offset="1" stop-color="#b84a70"/></linearGradient>
</defs>"""


def box_behind():
    """The open lid with its mirror, standing behind the dancer."""
    x, y, w, _ = BOX
    out = []
    lid = [(x + 2, RIM_Y + 1), (x + 4, 34), (x + w - 4, 34), (x + w - 2, RIM_Y + 1)]
    out.append(f'<polygon points="{pts(lid)}" fill="url(#lidWood)" stroke="#2a160b" stroke-width="0.8"/>')
    glass = [(x + 8, RIM_Y - 2), (x + 9.5, 40), (x + w - 9.5, 40), (x + w - 8, RIM_Y - 2)]
    out.append(f'<polygon points="{pts(glass)}" fill="url(#brass)" stroke="#4a3208" stroke-width="0.5" transform="translate(0,0)"/>')
    inner = [(x + 9.5, RIM_Y - 3), (x + 10.8, 41.5), (x + w - 10.8, 41.5), (x + w - 9.5, RIM_Y - 3)]
    out.append(f'<polygon points="{pts(inner)}" fill="url(#mirror)"/>')
    # Reflections slanting across the mirror.
    for x0, width, opacity in ((24, 9, 0.55), (36, 3, 0.4), (58, 5, 0.3)):
        streak = [(x0, 41.5), (x0 + width, 41.5), (x0 + width - 14, RIM_Y - 3), (x0 - 14, RIM_Y - 3)]
        streak = [(max(px, x + 10.5), py) for px, py in streak]
        out.append(f'<polygon points="{pts(streak)}" fill="#ffffff" fill-opacity="{opacity}"/>')
    # The lid's hinge edge and the velvet-lined well of the box.
    out.append(f'<rect x="{x - 1}" y="{RIM_Y - 1}" width="{w + 2}" height="7" rx="1.5" fill="url(#rim)" stroke="#2a160b" stroke-width="0.6"/>')
    out.append(f'<rect x="{x + 4}" y="{RIM_Y + 0.8}" width="{w - 8}" height="3.8" rx="1" fill="url(#velvet)"/>')
    return out


def box_front(turn):
    """The box's front, its feet and the key on its right side, turned by `turn` (0..1 of a half turn)."""
    x, y, w, h = BOX
    out = [f'<ellipse cx="{f(x + w / 2 + 4)}" cy="137" rx="46" ry="6.4" fill="url(#shadow)"/>']
    for fx in (x + 5, x + w - 5):
        out.append(f'<ellipse cx="{fx}" cy="{y + h + 3.5}" rx="4" ry="3" fill="url(#brass)" stroke="#4a3208" stroke-width="0.4"/>')
    out.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="url(#walnut)" stroke="#2a160b" stroke-width="0.8"/>')
    for gy, opacity in ((103.5, 0.25), (109, 0.18), (115.5, 0.22), (121, 0.15), (126.5, 0.2)):
        out.append(f'<path d="M{x + 1},{gy} C{x + 20},{gy - 1.6} {x + 40},{gy + 1.8} {x + w - 1},{gy - 0.6}" '
                   f'fill="none" stroke="#2a140a" stroke-width="0.6" stroke-opacity="{opacity}"/>')
    # Boxwood stringing inlaid round the front.
    out.append(f'<rect x="{x + 3.5}" y="{y + 3}" width="{w - 7}" height="{h - 8}" rx="1" fill="none" '
               'stroke="#e6cf9c" stroke-width="0.6" stroke-opacity="0.7"/>')
    out.append(f'<rect x="{x}" y="{y}" width="{w}" height="1.4" fill="#ffd9b0" fill-opacity="0.25"/>')
    out.append(f'<rect x="{x - 2}" y="{y + h - 3}" width="{w + 4}" height="6" rx="1.5" fill="url(#plinth)" stroke="#2a160b" stroke-width="0.6"/>')
    # The brass plate and its keyhole on the front.
    cx = x + w / 2
    out.append(f'<rect x="{f(cx - 10)}" y="{y + 7}" width="20" height="13" rx="3" fill="url(#brass)" stroke="#4a3208" stroke-width="0.5"/>')
    out.append(f'<circle cx="{f(cx)}" cy="{y + 12}" r="1.7" fill="#2a160b"/>')
    out.append(f'<path d="M{f(cx - 0.9)},{y + 12} L{f(cx - 1.6)},{y + 17} L{f(cx + 1.6)},{y + 17} L{f(cx + 0.9)},{y + 12} Z" fill="#2a160b"/>')
    out.extend(side_key(x + w, y + 15, turn))
    return out


def side_key(x, y, turn):
    """A butterfly key on the box's right side, seen along its turning shaft's length from the front.

    The bow is symmetric, so half a turn brings it back to where it started.
    """
    angle = math.pi * turn
    reach = 11 * math.cos(angle)  # the wings' height, foreshortened as the bow turns
    lit = 0.5 + 0.5 * math.cos(angle)  # the bow is brightest when it faces us
    out = [f'<rect x="{x}" y="{f(y - 1.6)}" width="7" height="3.2" fill="url(#brassSide)" stroke="#4a3208" stroke-width="0.4"/>']
    bx = x + 11
    if abs(reach) < 0.6:
        out.append(f'<rect x="{f(bx - 4)}" y="{f(y - 1)}" width="8" height="2" rx="1" fill="#b9913c" stroke="#4a3208" stroke-width="0.4"/>')
        return out
    r = abs(reach)
    wing = (
        f"M{f(bx - 3)},{f(y)} "
        f"C{f(bx - 6)},{f(y - r * 0.5)} {f(bx - 5.5)},{f(y - r)} {f(bx)},{f(y - r)} "
        f"C{f(bx + 5.5)},{f(y - r)} {f(bx + 6)},{f(y - r * 0.5)} {f(bx + 3)},{f(y)} "
        f"C{f(bx + 6)},{f(y + r * 0.5)} {f(bx + 5.5)},{f(y + r)} {f(bx)},{f(y + r)} "
        f"C{f(bx - 5.5)},{f(y + r)} {f(bx - 6)},{f(y + r * 0.5)} {f(bx - 3)},{f(y)} Z"
    )
    shade = round(150 + 105 * lit)
    face = "#%02x%02x%02x" % (shade, round(shade * 0.82), round(shade * 0.42))
    out.append(f'<path d="{wing}" fill="{face}" stroke="#4a3208" stroke-width="0.5"/>')
    if r > 4:
        for sign in (-1, 1):
            out.append(f'<ellipse cx="{f(bx)}" cy="{f(y + sign * r * 0.55)}" rx="1.6" ry="{f(r * 0.17)}" fill="#4a2a16"/>')
    out.append(f'<circle cx="{f(bx)}" cy="{f(y)}" r="2.2" fill="url(#brass)" stroke="#4a3208" stroke-width="0.4"/>')
    return out


def dancer(theta):
    """The ballerina on her spindle, facing the viewer at theta = 0 and turning to her left."""
    s, c = math.sin(theta), math.cos(theta)
    cx = CX
    out = []

    def at(lateral, forward):
        """Screen x and depth (towards the viewer) of a point given in the dancer's own frame."""
        return cx - lateral * c + forward * s, lateral * s + forward * c

    # The spindle and its turning disc.
    out.append(f'<ellipse cx="{f(cx)}" cy="{SPINDLE_Y}" rx="7" ry="1.9" fill="url(#brass)" stroke="#4a3208" stroke-width="0.4"/>')
    mx, mz = at(5.5, 0)
    if mz > -1:
        out.append(f'<circle cx="{f(mx)}" cy="{f(SPINDLE_Y + 0.6 * (mz / 5.5))}" r="0.7" fill="#6b4a14"/>')
    hip_y, knee_y, toe_y = 77.5, 86, SPINDLE_Y - 0.8
    standing = (f'<path d="M{f(cx - 1.5)},{hip_y} L{f(cx + 1.5)},{hip_y} L{f(cx + 0.7)},{f(toe_y - 3)} '
                f'L{f(cx - 0.7)},{f(toe_y - 3)} Z" fill="#f3c6cf"/>'
                f'<path d="M{f(cx - 0.8)},{f(toe_y - 3.4)} L{f(cx + 0.8)},{f(toe_y - 3.4)} L{f(cx + 0.4)},{f(toe_y)} '
                f'L{f(cx - 0.4)},{f(toe_y)} Z" fill="#e0708f"/>')
    # The other leg in passe: the knee out to her right side, the toe resting at the standing knee.
    kx, kz = at(6.5, 2.0)
    tx, _ = at(0.6, 0.8)
    raised = (f'<path d="M{f(cx)},{f(hip_y + 0.5)} L{f(kx)},{f(knee_y - 3)} L{f(tx)},{f(knee_y + 1)}" '
              'fill="none" stroke="#f3c6cf" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>'
              f'<circle cx="{f(tx)}" cy="{f(knee_y + 1)}" r="1.1" fill="#e0708f"/>')
    out.extend((standing, raised) if kz >= 0 else (raised, standing))
    out.append(tutu(theta, cx, hip_y - 1))
    # Arms in a ring above her head (en couronne), a little in front of her body; the one turned away
    # is drawn behind her head and body.
    arm = [(3.0, 0.0, 66.0), (6.0, 1.8, 63.0), (7.2, 3.4, 58.0), (6.2, 4.2, 53.0), (3.2, 4.0, 50.0), (0.5, 3.6, 49.2)]
    arms = []
    for side in (1, -1):
        screen = [at(side * lat, fwd) + (yy,) for lat, fwd, yy in arm]
        depth = sum(p[1] for p in screen) / len(screen)
        d = "M" + " L".join(f"{f(px)},{f(yy)}" for px, _, yy in screen)
        arms.append((depth, f'<path d="{d}" fill="none" stroke="{SKIN}" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>'))
    arms.sort(key=lambda a: a[0])
    back_arm, front_arm = arms
    out.append(back_arm[1])
    # Bun of hair at the back of her head.
    bun_x, bun_z = at(0, -3.4)
    head_y = 61.2
    bun = f'<circle cx="{f(bun_x)}" cy="{f(head_y - 1.2)}" r="1.9" fill="{HAIR}"/>'
    if bun_z < 0:
        out.append(bun)
    # Bodice, neck and head.
    sh = max(3 * abs(c), 1.6)  # half the shoulders' width, narrowing as she turns side on
    waist = max(sh * 0.62, 1.9)
    out.append(f'<path d="M{f(cx - sh)},66 L{f(cx + sh)},66 L{f(cx + waist)},{hip_y - 1} L{f(cx - waist)},{hip_y - 1} Z" fill="url(#bodice)"/>')
    out.append(f'<rect x="{f(cx - 0.8)}" y="63" width="1.6" height="3.4" fill="{SKIN}"/>')
    out.append(f'<circle cx="{f(cx)}" cy="{head_y}" r="3.1" fill="{SKIN}" stroke="#c99a86" stroke-width="0.3"/>')
    # Hair: a fringe over the crown seen from the front, the whole back of the head seen from behind.
    hx, _ = at(0, -2.5)
    drop = 1.45 - 3.05 * c
    out.append(f'<path d="M{f(cx - 3.1)},{head_y} A3.1,3.1 0 0,1 {f(cx + 3.1)},{head_y} '
               f'Q{f(hx)},{f(head_y + drop)} {f(cx - 3.1)},{head_y} Z" fill="{HAIR}"/>')
    if c > 0.25:
        # Her face, while it is turned towards us: eyes and rosy cheeks.
        for side in (-1, 1):
            ex, _ = at(side * 1.2, 2.9)
            out.append(f'<circle cx="{f(ex)}" cy="{f(head_y + 0.4)}" r="0.38" fill="#3b2016" fill-opacity="{f(min(1, c * 1.5))}"/>')
            chx, _ = at(side * 1.8, 2.6)
            out.append(f'<circle cx="{f(chx)}" cy="{f(head_y + 1.5)}" r="0.7" fill="#f08a9a" fill-opacity="{f(0.5 * c)}"/>')
    if bun_z >= 0:
        out.append(bun)
    out.append(front_arm[1])
    return out


def tutu(theta, cx, y):
    """The skirt: a flat disc whose scalloped edge turns with her."""
    outline = []
    for k in range(48):
        phi = 2 * math.pi * k / 48
        r = 1 + 0.09 * math.cos(9 * (phi - theta))
        outline.append((cx + 12.5 * r * math.cos(phi), y + 3.6 * r * math.sin(phi)))
    d = smooth_closed(outline)
    out = [f'<path d="{d}" fill="url(#tutu)" stroke="#d9829f" stroke-width="0.4"/>']
    # Pleats on the visible upper side.
    for k in range(9):
        phi = theta + 2 * math.pi * (k + 0.5) / 9
        if math.sin(phi) > -0.2:
            px, py = cx + 11 * math.cos(phi), y + 3.1 * math.sin(phi)
            out.append(f'<line x1="{f(cx + 3 * math.cos(phi))}" y1="{f(y + 0.8 * math.sin(phi))}" x2="{f(px)}" y2="{f(py)}" '
                       'stroke="#e9a3bb" stroke-width="0.45" stroke-opacity="0.8"/>')
    return "".join(out)


def eighth_note(x, y, size, rotate, colours, opacity):
    light, dark = colours
    k = size / 10
    d = (f"M{f(x + 2.3 * k)},{f(y)} L{f(x + 2.3 * k)},{f(y - 9 * k)} "
         f"C{f(x + 3.3 * k)},{f(y - 6.5 * k)} {f(x + 6.8 * k)},{f(y - 6.5 * k)} {f(x + 5.6 * k)},{f(y - 2.8 * k)}")
    return (f'<g transform="rotate({f(rotate)} {f(x)} {f(y)})" opacity="{f(opacity)}">'
            f'<path d="{d}" fill="none" stroke="{dark}" stroke-width="{f(1.1 * k)}" stroke-linecap="round"/>'
            f'<ellipse cx="{f(x)}" cy="{f(y)}" rx="{f(2.6 * k)}" ry="{f(1.9 * k)}" transform="rotate(-22 {f(x)} {f(y)})" '
            f'fill="{light}" stroke="{dark}" stroke-width="{f(0.7 * k)}"/>'
            f'<ellipse cx="{f(x - 0.8 * k)}" cy="{f(y - 0.6 * k)}" rx="{f(0.9 * k)}" ry="{f(0.5 * k)}" '
            f'transform="rotate(-22 {f(x)} {f(y)})" fill="#ffffff" fill-opacity="0.7"/></g>')


def notes(t):
    """Three notes rising out of the box in turn, fading in and out, drifting side to side."""
    out = []
    for k, (x0, sway) in enumerate(((30, 5), (66, 4), (46, 6))):
        p = (t + k / 3) % 1.0
        y = RIM_Y - 6 - 84 * p
        x = x0 + sway * math.sin(2 * math.pi * (p + k * 0.3))
        fade = math.sin(math.pi * p) ** 0.8
        size = 9 + 4 * p
        out.append(eighth_note(x, y, size, 12 * math.sin(2 * math.pi * p), NOTE_COLOURS[k], fade))
    return out


def frame(index):
    t = (index % LOOP) / LOOP
    theta = 2 * math.pi * t
    body = []
    body.extend(box_behind())
    body.extend(dancer(theta))
    body.extend(box_front(t))
    body.extend(notes(t))
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        "<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n"
        f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{W}" height="{H}" viewBox="0 0 {W} {H}">\n'
        f"<title>Music box, frame {index}</title>\n" + defs() + "\n" + "\n".join(body) + "\n</svg>\n"
    )


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for i in range(FRAMES):
        with open(os.path.join(here, f"frame-{i:02d}.svg"), "w", encoding="utf-8", newline="\n") as fh:
            fh.write(frame(i))


if __name__ == "__main__":
    main()
