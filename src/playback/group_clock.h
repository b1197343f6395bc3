// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace qz {

class midiTrack;

/// The ticks per quarter note a list plays at: its song's division, 480 when it belongs to no song.
/// A division of 0 would make every delay a division by zero; it plays as 480, like a new song.
std::uint16_t playDivision(const midiTrack& list);

/// Microseconds per tick: the tempo (microseconds per quarter note) divided by the division,
/// truncated, as the player has always counted.
std::int64_t microsecondsPerTick(std::int32_t tempo, std::uint16_t division);

/// Due times of the groups of a play list, in microseconds from the start of play. Each group is
/// due at the due time of the group where the current tempo took effect plus the ticks since then
/// times the microseconds per tick, so neither rounding nor a late timer adds up over a song.
class GroupClock {
  public:
    /// From the group at `tick`, due at `dueMicros`, on: `tempo` at `division`.
    void anchor(std::int32_t tick, std::int64_t dueMicros, std::int32_t tempo,
                std::uint16_t division);
    std::int64_t due(std::int32_t tick) const {
        return anchorDue_ + (std::int64_t{tick} - anchorTick_) * perTick_;
    }
    std::int32_t tempo() const { return tempo_; }

  private:
    std::int32_t anchorTick_ = 0;
    std::int64_t anchorDue_ = 0;
    std::int64_t perTick_ = 0;
    std::int32_t tempo_ = 0;
};

}  // namespace qz
