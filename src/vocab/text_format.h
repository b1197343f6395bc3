// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "song/text_buffer.h"

namespace qz {

/// printf-style formatting into a string. The log texts print hexadecimal in upper case, so
/// their formats use %X, never %x. The compiler checks the arguments against the format.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

/// Each byte as two upper-case hexadecimal digits followed by a blank ("0A 7F ").
std::string hexDump(std::span<const std::uint8_t> bytes);

// Appending forms of the conversions the descriptions use, for texts built in one buffer. Each
// gives exactly what the printf conversion named beside it gives.

/// "%<width>.<precision>d": at least `precision` digits (zeros in front), a minus sign before
/// them, then blanks in front up to `width` characters.
void appendDecimal(TextBuffer& out, std::int64_t value, int width = 0, int precision = 1);
/// "%<width>X", or "%0<width>X" when `pad` is '0'.
void appendHex(TextBuffer& out, std::uint32_t value, int width, char pad = ' ');
/// As `hexDump`.
void appendHexDump(TextBuffer& out, std::span<const std::uint8_t> bytes);

}  // namespace qz
