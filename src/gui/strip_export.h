// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Export Strip: the song fitted to a paper-strip mechanism, written as the strip to print (PDF,
// SVG), the notes it holds (MIDI) or its listing (CSV), with what the fitting did told in words.

#include <QString>

#include "strip/strip_fit.h"
#include "strip/strip_layout.h"

class QWidget;

namespace qz {
class MusicBoxPlayer;
struct ArrangementOptions;
}  // namespace qz

namespace qz::gui {

class TOption;

/// What the fitting did, in words: the transposition, the notes folded, moved and dropped, the
/// strip's length, the crank speed and what to mind; with the printed pages, which to print and
/// how to join the pieces.
QString stripReport(const PaperStrip& strip, const PrintLayout* print = nullptr);

/// Makes the strip of `player`'s song for `box` and writes it to `path` in the format its
/// extension names (.pdf, .svg, .mid, .csv; any other gives a PDF), through the same safe output
/// as every file the program writes; then shows the report. Not while the box plays. Errors are
/// shown on `window`; returns whether the file was written.
bool exportStrip(QWidget& window, MusicBoxPlayer& player, const ArrangementOptions& options,
                 const PaperStripBox& box, const QString& path);

/// Export Strip from the menu: the strip of the mechanism chosen in `option`; with the cylinder
/// chosen, asks which paper-strip mechanism to use first. Then asks where to write, proposing
/// "<song> (<box> strip).pdf" beside the song, and exports there.
void askAndExportStrip(QWidget& window, MusicBoxPlayer& player, const TOption& option);

}  // namespace qz::gui
