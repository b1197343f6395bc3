// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a path given to the program means, wherever it comes from: the player's command line, a
// second start handing its files over, the desktop's media controls, a drop on either window, the
// jukebox's Add dialog and the command-line jukebox all go through here, so one path means the same
// everywhere.

#include <stdexcept>
#include <string>

#include "jukebox/jukebox_queue.h"

namespace qz {

enum class PathMeaning {
    Song,      // a file of any name but a list file's: the song itself
    ListFile,  // a file whose extension is ".qzl" or ".TO2": its entries, as Load List reads them
    Folder,    // the MIDI files that the folder scan finds in it
    Missing,   // nothing at that path (a link that leads nowhere included)
    Other,     // a pipe, a socket or a device: never opened, for reading it could wait forever
};

/// What `path` means. A path is taken for what it leads to when it is a symbolic link; a link to a
/// folder is a folder (the scan inside it still never follows a link to a folder). A file named
/// explicitly is a song whatever its extension: only list files are told by theirs.
PathMeaning meaningOf(const std::string& path);

/// How a path with nothing behind it counts: a path dropped on a window that has gone meanwhile
/// adds nothing, while one named on a command line or in a dialog is queued as it stands, so that
/// loading it tells the user what is wrong.
enum class MissingPath { Skip, Queue };

/// A path names something that can be neither played nor scanned (a pipe, a socket, a device).
class UnplayablePathError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Appends to the queue what `path` means and returns how many entries it added: a song as the
/// path stands; a list file's entries; a folder's MIDI files in the scan's order (none for a
/// hidden folder, whose name begins with "."). Raises ListFileError naming the file when a list
/// cannot be read, and UnplayablePathError for a path of the meaning Other; the queue is then
/// left as it was.
int addGivenPath(const std::string& path, JukeboxQueue& queue, MissingPath missing);

}  // namespace qz
