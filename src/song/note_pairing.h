// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "song/events.h"

namespace qz {

class midiTrack;

/// Gives every sounding note of a track its duration in one walk of the track's events in list
/// order, fed to it as they come (while a chunk is read, or from a list that holds note-offs).
///
/// A note takes the first note-off of its channel and key after it that no earlier note took.
/// Taken in list order that is a queue per channel and key: a note-off ends the oldest note still
/// waiting there, so one slot per channel and key does the work of any search. A note that no
/// note-off ends lasts until the first later all-sound-off or all-notes-off (controller 120 or 123)
/// of its channel; failing that it is reported to the song's log and lasts until one tick before
/// the next note of its key (at least one tick) or until the track's end.
///
/// Notes are known by their list index in the track, where they must be by the time a note-off or
/// `finish` comes to them.
class NotePairing {
  public:
    NotePairing();

    /// A sounding note of `key` on `channel` (0-15) at list index `position`.
    void noteOn(int channel, int key, int position);
    /// A note-off at `tick`: ends the oldest waiting note of its channel and key, if any.
    void noteOff(midiTrack& track, int channel, int key, std::int32_t tick);
    /// A control change 120 or 123 on `channel` at list index `position`.
    void soundOff(int channel, std::int32_t tick, int position);
    /// Ends the notes still waiting, in list order, as described above, with the track's `endTick`
    /// and its song's measure table and log; then the pairing is empty for the next track.
    void finish(midiTrack& track);

  private:
    // A key is a data byte as read, so a damaged file can hold keys up to 255.
    static constexpr int kKeys = 256;
    static constexpr int kSlots = 16 * kKeys;

    struct Waiting {
        int position;
        int next;  // the next waiting note of the slot, -1 at the end
    };
    struct SoundOff {
        int position;
        std::int32_t tick;
    };

    static int slotOf(int channel, int key) { return (channel & 0x0F) * kKeys + (key & 0xFF); }
    void endUnpaired(midiTrack& track, const Waiting& w);
    void clear();

    std::vector<Waiting> waiting_;
    int freeWaiting_ = -1;  // chain of unused entries of `waiting_`, through `next`
    std::array<int, kSlots> first_;
    std::array<int, kSlots> last_;
    std::vector<int> usedSlots_;  // slots that held a note since the last finish
    std::array<std::vector<SoundOff>, 16> soundOffs_;
};

}  // namespace qz
