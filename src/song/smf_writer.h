// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "song/song.h"

namespace qz {

/// Writes one track chunk: the track is expanded, written with running status and its own end of
/// track, then resolved again; its journal and removed-events list are emptied (the events of that
/// list are not destroyed: a work list's removed events belong to the song's tracks).
void writeTrack(midiTrack& track, ByteSink& out);

}  // namespace qz
