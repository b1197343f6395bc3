#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the five buttons on the skin where the main window places them and renders the whole window
# at 1x and 2x, with a sample song name on the plaque: build/preview/window-<state>@<scale>x.png, for up,
# down and disabled buttons.
# Needs python3 and rsvg-convert (Debian: librsvg2-bin). Nothing here is part of the program.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../build/preview"
mkdir -p "$out"

for state in up down disabled; do
    python3 - "$here" "$state" >"$out/window-$state.svg" <<'EOF'
import re
import sys

here, state = sys.argv[1], sys.argv[2]
places = {"load": (50, 64), "play": (89, 112), "rewind": (70, 168), "stop": (89, 208), "end": (93, 256)}


def inner(path, prefix):
    """The file's svg element, renamed so that the ids of different files cannot collide."""
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"<\?xml[^>]*\?>", "", text)
    text = re.sub(r'id="([^"]+)"', rf'id="{prefix}\1"', text)
    return re.sub(r"url\(#([^)]+)\)", rf"url(#{prefix}\1)", text)


skin = inner(f"{here}/skin/main.svg", "skin_")
buttons = []
for name, (x, y) in places.items():
    svg = inner(f"{here}/buttons/{name}-{state}.svg", f"{name}_")
    buttons.append(svg.replace("<svg ", f'<svg x="{x}" y="{y}" ', 1))
# A sample song name where the program writes it: pale yellow, about 12 px, centred on x = 123, the
# label's top at 304 and 18 px high.
name = ('<text x="123" y="317" text-anchor="middle" font-family="sans-serif" font-size="12" '
        'fill="rgb(255,255,204)">Clair de Lune - Suite bergamasque</text>')
print(skin.replace("</svg>", "".join(buttons) + name + "</svg>").strip())
EOF
    rsvg-convert -z 1 -o "$out/window-$state@1x.png" "$out/window-$state.svg"
    rsvg-convert -z 2 -o "$out/window-$state@2x.png" "$out/window-$state.svg"
done
echo "previews in $out"
