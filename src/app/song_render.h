#pragma once

#include <string>

#include "arrange/arrangement_options.h"
#include "playback/offline_render.h"

namespace qz {

/// Renders one pass of the song's music-box arrangement through the built-in synthesizer into a
/// WAV file, as Play would sound it with a fully wound spring at the base tempo: the reset
/// message, the set-up sequence, then the arrangement, each group at the time the sequencer would
/// send it. Raises `MidiReadError` when the song cannot be read.
RenderResult renderSong(const std::string& midiPath, const ArrangementOptions& options,
                        const RenderOptions& render, const std::string& wavPath);

}  // namespace qz
