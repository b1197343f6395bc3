#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon to PNG for the sizes desktops ask for: qazmir-<size>.png.
# The small sizes come from qazmir-small.svg, drawn on a pixel grid, because the full picture turns to
# mush below 32 pixels. Needs rsvg-convert (Debian: librsvg2-bin); only needed to remake the PNGs.
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    if [ "$size" -lt 32 ]; then source=qazmir-small.svg; else source=qazmir.svg; fi
    rsvg-convert --width "$size" --height "$size" --output "qazmir-$size.png" "$source"
done
