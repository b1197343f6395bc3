// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable byte fixtures: bytes("4D 54 68 64") and small Standard MIDI Files built from them.

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace qz::test {

using Bytes = std::vector<std::uint8_t>;

/// Hexadecimal bytes separated by blanks.
inline Bytes bytes(const std::string& hex) {
    Bytes out;
    std::istringstream in(hex);
    std::string token;
    while (in >> token) out.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    return out;
}

/// The bytes as upper-case hexadecimal separated by blanks, for readable failure messages.
inline std::string hex(const Bytes& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t v : b) {
        if (!out.empty()) out += ' ';
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

inline void appendBigEndian(Bytes& out, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

/// A track chunk around the given event bytes (delta times included; no end of track added).
inline Bytes trackChunk(const std::string& eventsHex) {
    const Bytes events = bytes(eventsHex);
    Bytes out = bytes("4D 54 72 6B");
    appendBigEndian(out, static_cast<std::uint32_t>(events.size()), 4);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

/// A whole file: header with format, division and the number of chunks given, then the chunks.
inline Bytes smf(int format, int division, std::initializer_list<std::string> tracksHex) {
    Bytes out = bytes("4D 54 68 64 00 00 00 06");
    appendBigEndian(out, static_cast<std::uint32_t>(format), 2);
    appendBigEndian(out, static_cast<std::uint32_t>(tracksHex.size()), 2);
    appendBigEndian(out, static_cast<std::uint32_t>(division), 2);
    for (const auto& t : tracksHex) {
        const Bytes chunk = trackChunk(t);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

}  // namespace qz::test
