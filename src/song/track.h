// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/events.h"
#include "song/track_journal.h"

namespace qz {

class midiSong;

/// Identity of an event in a track's edit journal: its creation serial, unique among live events.
inline std::int32_t eventIdentity(const anyEvent& e) { return e.serial; }

/// An ordered list of events with what the program knows about them.
///
/// The list only refers to its events. A song track owns every event in it and in its
/// removed-events list (`midiSong::clearTracks` destroys them); a work list such as the play list
/// owns only the events whose `sourceTrack` is -1 (`releaseOwnedEvents`). A slot may be empty
/// (nullptr) until the list is packed; everything that walks a track skips empty slots.
class midiTrack {
public:
    midiTrack(midiSong* song, std::int32_t number, const std::string& name = {});
    midiTrack(const midiTrack&) = delete;
    midiTrack& operator=(const midiTrack&) = delete;

    int count() const { return static_cast<int>(events.size()); }
    /// The event at a list index; nullptr for an empty slot.
    anyEvent* item(int index) const { return events[static_cast<std::size_t>(index)]; }
    void add(anyEvent* e) { events.push_back(e); }
    /// Closes up the empty slots.
    void pack();

    /// Adds an event with the track bookkeeping (measure position, channels, extents of a
    /// sounding note). Sorted: after every event of the same or an earlier tick. Journaled: a
    /// "+" line is written first. Returns the index of a sorted insertion, 0 for an append.
    int insertEvent(anyEvent* e, bool sorted, bool journaled);
    /// Pairs every note-on with its note-off, which is destroyed; notes then carry durations.
    void resolveDurations();
    /// Creates a note-off (note-on of velocity 0) for every note and sorts the list.
    void expandDurations();
    /// Destroys every event in the list and empties it.
    void deleteAllEvents();
    /// Destroys the events this list owns (`sourceTrack` -1) and empties the list.
    void releaseOwnedEvents();
    /// Lowest channel used, 0-15; 255 when the track has no channel events.
    int primaryChannel() const;
    /// Program of the first program change in list order; 0 when there is none.
    int firstProgram() const;
    /// Pitch-bend range in semitones in force at tick t (RPN 0 data entry; 2 by default).
    int bendRange(std::int32_t t) const;

    std::vector<anyEvent*> events;
    std::uint16_t channels = 0;  // bit n: holds a channel event of channel n
    std::int32_t endTick = 0;
    midiSong* song;  // not owned
    bool resolved = true;
    std::int32_t firstNoteTick = -1;
    TrackJournal journal;

    // Statistics and role, filled by track classification, in this order.
    std::int32_t maxKey = 0;
    std::int32_t minKey = 0;
    std::int32_t averageKey = 0;
    std::int32_t role = 0;
    std::int32_t noteCount = 0;
    std::int32_t keyVariance = 0;
    std::int32_t averageDuration = 0;
    std::int32_t durationVariance = 0;
    std::int32_t melodyScore = 0;
    std::int32_t sameTickCount = 0;
    std::int32_t averageVelocity = 0;
    std::int32_t number;  // beside the statistics, where it takes no padding

    trackEndEvent endEvent{0};  // written at the end of the track chunk
    std::vector<std::string> scratch;
    /// Events taken out by a journaled removal; a song track owns them, the play list only refers.
    std::vector<anyEvent*> removedEvents;
    std::string name;

private:
    void setMeasurePosition(anyEvent& e) const;
};

}  // namespace qz
