// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Export Cylinder: the song fitted to a cylinder movement's comb, written as the drum to print
// (STL, 3MF, OpenSCAD), what one turn plays (MIDI) or its listing (CSV), with what the fitting
// did told in words.

#include <QString>

#include "cylinder/cylinder_fit.h"

class QWidget;

namespace qz {
class MusicBoxPlayer;
}  // namespace qz

namespace qz::gui {

class TOption;

/// What the fitting did, in words: the transposition, the pins, and what was left out.
QString cylinderReport(const Cylinder& cylinder);

/// Export Cylinder from the menu: the drum for the comb chosen in `option`, or the first comb
/// when a cylinder to print is not chosen. Asks where to write, proposing
/// "<song> (<comb> cylinder).stl" beside the song, and writes the type chosen (.stl, .3mf,
/// .scad, .mid, .csv) through the same safe output as every file the program writes; then shows
/// the report. Errors are shown on `window`.
void askAndExportCylinder(QWidget& window, MusicBoxPlayer& player, const TOption& option);

}  // namespace qz::gui
