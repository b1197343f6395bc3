// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Journaled edits of a track. The arrangement changes the song's own notes in place; every change
// is written to the track's journal first, so that the next arrangement can undo it and start from
// the song as it was read.
//
// Journal lines (fields separated by commas; identities are `eventIdentity`):
//   "+,id"          an insertion (`midiTrack::insertEvent` with journaling)
//   "-,id"          a removal; the event waits in the track's removed-events list
//   "M,id,tick"     a move, with the tick before it
//   "K,id,key"      a key change, with the key before it
//   "D,id,duration" a duration change, with the duration before it
//   "@,label"       a checkpoint: roll-back stops after undoing it

#include <cstdint>
#include <string>

#include "song/song.h"
#include "song/track.h"

namespace qz {

/// Adds `delta` ticks to the event's tick (a negative result becomes 0), then updates the extents.
void moveEvent(midiTrack& track, anyEvent& e, std::int32_t delta);
/// As above, for moves made along a track in time order: the measure position comes from the
/// caller's cursor for that walk instead of a search.
void moveEvent(midiTrack& track, anyEvent& e, std::int32_t delta, MeasureCursor& positions);
/// Takes the event out of the track into its removed-events list, leaving its slot empty. An
/// event that is not in the track is left alone and nothing is journaled.
void removeEvent(midiTrack& track, anyEvent& e);
/// As `removeEvent`, for the event known to be at list index `index` (no search).
void removeEventAt(midiTrack& track, int index);
/// Stores the key as one byte, unclamped.
void setKeyJournaled(midiTrack& track, NoteOnEvent& note, int key);
void setDurationJournaled(midiTrack& track, NoteOnEvent& note, std::int32_t duration);
void checkpoint(midiTrack& track, const std::string& label);
/// Undoes the journal back to and including the last checkpoint (all of it when there is none),
/// then packs the track. Entries whose event has left the track are dropped without effect.
void rollBack(midiTrack& track);

/// After an event's tick changed: the track's `endTick` only grows and its `firstNoteTick` only
/// falls to cover the event; the event's measure position follows its tick.
void updateExtents(midiTrack& track, anyEvent& e);

}  // namespace qz
