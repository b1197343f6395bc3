#pragma once

// Adding files and folders to the jukebox queue as a drop on either window adds them.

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

/// Appends the MIDI files that `folder` + `name` stands for to the queue and returns how many:
/// - a file whose extension is ".mid" in any letter case: that file;
/// - a folder: the files of that folder whose names end in ".mid" in any letter case, and the
///   same from each of its subfolders whose own name ends in ".mid", depth first;
/// - anything else, or nothing at that path: none.
/// A folder whose name begins with "." is hidden and skipped (a path ending in "." or ".."
/// names a folder, not a hidden one); a hidden file still counts. Files are regular files,
/// reached directly or through a symbolic link; a folder reached through a link is never
/// entered (nor queued), so no link can lead the scan in circles. Each folder's entries are
/// taken by name, ASCII letters compared as upper case, ties broken by the plain bytes.
/// `folder` is empty or ends in "/"; `name` is taken literally, never as a pattern.
int AddMidiFiles(const std::string& folder, const std::string& name, JukeboxQueue& queue);

/// One drop of paths (on the jukebox window or the main window): `AddMidiFiles` for each path
/// in turn. Returns the count of the last path only, which is what the drop reports.
int addDroppedPaths(const std::vector<std::string>& paths, JukeboxQueue& queue);

/// The status line's report of a drop: the count followed by "Files add" ("12Files add").
std::string dropReport(int count);

}  // namespace qz
