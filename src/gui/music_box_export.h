// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Export Music Box: the arrangement written as a Standard MIDI File, for taking it to a sequencer.

#include <QString>

#include <functional>

#include "arrange/arrangement_options.h"

class QWidget;

namespace qz {
class MusicBoxPlayer;
}

namespace qz::gui {

/// Writes the arrangement of `player`'s song to `path`; with `withTempo` it starts with the base
/// tempo, so that it plays at the music box's speed anywhere. Not while the box plays. Errors are
/// shown on `window`.
void exportMusicBox(QWidget& window, MusicBoxPlayer& player, const ArrangementOptions& options,
                    const QString& path, bool withTempo);

/// Asks where to export, offering a name beside the song, and exports there with the tempo and
/// the options as they stand once the user has chosen.
void askAndExportMusicBox(QWidget& window, MusicBoxPlayer& player,
                          std::function<ArrangementOptions()> options);

}  // namespace qz::gui
