// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// List files: the jukebox queue saved as text, one path per line. Reading accepts the program's
// own ".qzl" files and the ".TO2" lists of another player alike: only the lines that name MIDI
// songs (".mid", ".midi", ".kar") are kept, so headers, settings and comments fall away.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "jukebox/file_names.h"

namespace qz {

/// A list file could not be opened or read; what() names the file and the reason.
class ListFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The queue a list file's bytes give. The text ends at its first NUL byte; each line ends at CR,
/// LF or CR LF, the last one also at the end of the text. Only lines with a song's extension
/// (".mid", ".midi" or ".kar", see `isMidiSongName`) are kept, and of every run of equal lines
/// among those only the first. Entries are the lines' bytes as they stand: no path is resolved or
/// checked.
std::vector<std::string> readListEntries(std::span<const std::uint8_t> bytes);

/// `readListEntries` of the file at `path`. Raises ListFileError naming the file when it cannot
/// be opened or read. Reading stops at the first NUL byte, so an endless device ends too.
std::vector<std::string> readListFile(const std::string& path);

/// The bytes of a list file: every entry followed by CR LF.
std::vector<std::uint8_t> listFileBytes(const std::vector<std::string>& entries);

/// Writes the entries as a list file, replacing `path` only once the whole file is written.
/// Raises FileWriteError naming the file.
void writeListFile(const std::string& path, const std::vector<std::string>& entries);

}  // namespace qz
