// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The set-up sequence that goes out before every performance: for each channel a music-box-like
// General MIDI sound and the reverb and chorus depth of the box's size, chosen by the channel's
// role.

#include <array>
#include <cstdint>
#include <memory>

#include "song/track.h"

namespace qz {

/// The General MIDI program the set-up gives a channel (0-15) with its role (-1 for none).
int setupProgram(int channel, std::int32_t channelRole, int size);
/// Reverb and chorus send of a size; 40 for an index outside 0-5.
int reverbChorusDepth(int size);

/// Appends the set-up sequence: for each channel i, at ticks 10i, 10i+5 and 10i+8, its program,
/// reverb send (controller 91) and chorus send (controller 93). The 48 events are new and owned by
/// the caller (`sourceTrack` 0): destroy them with `deleteAllEvents` once played.
void buildSetup(midiTrack& playList, const std::array<std::int32_t, 16>& channelRoles, int size);

/// The three set-up events of one channel (0-15): program, reverb send, chorus send.
std::array<std::unique_ptr<anyEvent>, 3> channelSetup(int channel, std::int32_t channelRole,
                                                      int size);

}  // namespace qz
