// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "song/atomic_file.h"

namespace qz::cli {

/// The output that -o names: "-" is standard output, anything else a path (see `OutputFile`).
OutputFile openOutput(const std::string& target);

/// Writes a file's content; may ask `interrupted` between pieces and return false to give up.
using OutputWriter =
    std::function<bool(OutputFile& file, const std::function<bool()>& interrupted)>;

/// Writes to the -o target through `write`, commits, and returns the exit status. Ctrl-C, SIGTERM
/// or a hang-up meanwhile leaves no temporary file behind and gives 128 + the signal. Raises
/// FileWriteError.
int writeOutput(const std::string& target, const OutputWriter& write);
/// Writes `bytes` to the -o target in one piece, as above.
int writeOutput(const std::string& target, std::span<const std::uint8_t> bytes);

/// Tells standard error that the music box has nothing to play: the arrangement of `file` at
/// `size` kept no note (a drum-only song at a small size, a song without notes). Only a warning:
/// the exit status stays as it is.
void warnEmptyArrangement(const std::string& file, int size);

}  // namespace qz::cli
