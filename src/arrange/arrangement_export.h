// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arranged song as a Standard MIDI File, for listening to an arrangement elsewhere.

#include "arrange/arrangement_options.h"
#include "arrange/track_roles.h"
#include "song/song.h"

namespace qz {

/// Whether an exported arrangement carries the music box's tempo.
enum class ExportTempo {
    /// No tempo event: the file plays at 120 beats a minute, as the hidden test export writes it.
    None,
    /// A set-tempo event of the base tempo at tick 0 (at the options' speed), before the set-up
    /// events of that tick, so that the file plays at the music box's speed anywhere ("Export
    /// Music Box...").
    BaseTempo,
};

/// Empties and arranges the play list, adds the set-up events of every channel that has a role
/// (and the tempo event that `tempo` asks for), and returns the play list written as the one
/// track of a new song with the song's division. The play list keeps the arrangement and owns
/// the added events; the song's notes keep their arranged durations. May raise `MidiReadError`
/// if the written track cannot be read back.
ByteSink exportArrangement(midiSong& song, midiTrack& playList, const SongRoles& roles,
                           const ArrangementOptions& options,
                           ExportTempo tempo = ExportTempo::None);

}  // namespace qz
