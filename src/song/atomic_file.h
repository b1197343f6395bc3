#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace qz {

/// A file could not be written; what() names the file and the reason.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Writes the bytes to a temporary file beside `path` and renames it over `path`, so that a full
/// disk or a crash never leaves half a file in place of a good one. Raises FileWriteError.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qz
