#pragma once

// The arranged song as a Standard MIDI File, for listening to an arrangement elsewhere.

#include "arrange/arrangement_options.h"
#include "arrange/track_roles.h"
#include "song/song.h"

namespace qz {

/// Empties and arranges the play list, adds the set-up events of every channel that has a role,
/// and returns the play list written as the one track of a new song with the song's division.
/// The play list keeps the arrangement and owns the added set-up events; the song's notes keep
/// their arranged durations. May raise `MidiReadError` if the written track cannot be read back.
ByteSink exportArrangement(midiSong& song, midiTrack& playList, const SongRoles& roles,
                           const ArrangementOptions& options);

}  // namespace qz
