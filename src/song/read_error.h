// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace qz {

// The fixed messages a failed read carries; windows and the CLI show them verbatim.
inline constexpr const char* kMessageNoHeader = "Couldn't find MIDI Header block";
inline constexpr const char* kMessageHeaderLength = "Invalid header length";
inline constexpr const char* kMessageFormat2 = "Format2 is not supported";
inline constexpr const char* kMessageNoTrack = "Couldn't find MIDI Track block";
inline constexpr const char* kMessageBroken = "Data may have been broken.";
inline constexpr const char* kMessageChunkBroken = "Data chunk may be broken";

/// Raised by reading when a Standard MIDI File cannot be read; what() is the message to show.
class MidiReadError : public std::runtime_error {
public:
    explicit MidiReadError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qz
