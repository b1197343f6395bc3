#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qz {

/// printf-style formatting into a string. The log texts print hexadecimal in upper case, so
/// their formats use %X, never %x. The compiler checks the arguments against the format.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

/// Each byte as two upper-case hexadecimal digits followed by a blank ("0A 7F ").
std::string hexDump(std::span<const std::uint8_t> bytes);

}  // namespace qz
