// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder scan, and adding files and folders to the jukebox queue as a drop on either window
// adds them.

#include <functional>
#include <string>
#include <vector>

#include "jukebox/jukebox_queue.h"

namespace qz {

/// A path cut after its last "/": the folder keeps that "/", the name is the rest.
struct PathParts {
    std::string folder;
    std::string name;
};

/// Splits a dropped path into its folder and name. Trailing "/"s are dropped first, so that
/// "music/" names the folder music as "music" does.
PathParts splitPath(const std::string& path);

/// The path with each component under the name the file system lists it by. Linux file systems
/// keep no short aliases of names, so every path already is in that form.
inline std::string ExpandLongPath(const std::string& path) {
    return path;
}

/// Whether a folder of this name counts as hidden: it begins with "." (a path ending in "." or
/// ".." names a folder, not a hidden one).
bool isHiddenFolderName(const std::string& name);

/// Appends the MIDI files of `folder` (ending in "/") to the queue and returns how many: the
/// files whose names end in ".mid", ".midi" or ".kar" in any letter case, and the same from each of
/// its subfolders whose own name so ends, depth first. Hidden subfolders are skipped; a hidden file
/// still counts. Files are regular files, reached directly or through a symbolic link; a folder
/// reached through a link is never entered (nor queued), so no link can lead the scan in circles.
/// Each folder's entries are taken by name, ASCII letters compared as upper case, ties broken by
/// the plain bytes.
int addFolderMidiFiles(const std::string& folder, JukeboxQueue& queue);

/// What a drop of `folder` + `name` adds (`addGivenPath`, a path that has gone adding nothing);
/// returns how many. `folder` is empty or ends in "/"; `name` is taken literally, never as a
/// pattern, and an empty name adds nothing.
int AddMidiFiles(const std::string& folder, const std::string& name, JukeboxQueue& queue);

/// Receives the message of a dropped path that could not be added (a list that cannot be read).
using DropProblem = std::function<void(const std::string& message)>;

/// One drop of paths (on the jukebox window or the main window): `AddMidiFiles` for each path in
/// turn. A path that cannot be added goes to `problem` (when given) and the drop goes on with the
/// next. Returns the count of the last path only, which is what the drop reports.
int addDroppedPaths(const std::vector<std::string>& paths, JukeboxQueue& queue,
                    const DropProblem& problem = {});

/// The status line's report of a drop: the count followed by "Files add" ("12Files add").
std::string dropReport(int count);

}  // namespace qz
