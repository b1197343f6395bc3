// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "cli/text_output.h"

namespace qz::cli {

/// The listing that `describe` prints of the song in the file at `path`: the song line, the log of
/// what reading repaired, then every track with its events. Each track is printed as it is read,
/// so a song of a million events is never held whole. Raises `MidiReadError` as `load` does, and
/// then before anything is written.
void listSong(const std::string& path, TextOutput& out);

}  // namespace qz::cli
