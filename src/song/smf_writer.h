#pragma once

#include "song/song.h"

namespace qz {

/// Writes one track chunk: the track is expanded, written with running status and its own end of
/// track, then resolved again; its journal and removed-events list are emptied.
void writeTrack(midiTrack& track, ByteSink& out);

}  // namespace qz
