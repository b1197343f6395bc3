// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace qz {

class anyEvent;

/// What sending an event amounts to.
struct EventMessage {
    enum Kind { Nothing, Short, Sysex, Tempo };
    Kind kind = Nothing;
    std::uint32_t shortMessage = 0;   // Short: status in the low byte, then data 1, then data 2
    std::vector<std::uint8_t> bytes;  // Sysex: the status byte and the data bytes
    std::int32_t tempo = 0;           // Tempo: microseconds per quarter note
};

/// By status byte: note off, note on and control change as three bytes; program change as two;
/// pitch bend as the low and high seven bits of its 14-bit value; system exclusive as one long
/// message; a set-tempo meta event as a new tempo; pressure and everything else as nothing.
EventMessage eventMessage(const anyEvent& e);

}  // namespace qz
