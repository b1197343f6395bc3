// SPDX-License-Identifier: GPL-3.0-or-later
#include "jukebox/given_paths.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "jukebox/file_names.h"
#include "jukebox/folder_scan.h"
#include "jukebox/list_file.h"

namespace qz {

namespace fs = std::filesystem;

// fs::status follows symbolic links, so a link is judged by its target. Any error from it, such as
// a dangling link or a denied lookup, counts as Missing because the error code is checked before
// existence.
PathMeaning meaningOf(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return PathMeaning::Missing;
    if (fs::is_directory(status))
        return PathMeaning::Folder;
    // This check comes only after the folder test. Pipes, sockets and devices stop here and are
    // never opened.
    if (!fs::is_regular_file(status))
        return PathMeaning::Other;
    return isListFilePath(path) ? PathMeaning::ListFile : PathMeaning::Song;
}

int addGivenPath(const std::string& path, JukeboxQueue& queue, MissingPath missing) {
    switch (meaningOf(path)) {
        case PathMeaning::Song:
            queue.append(path);
            return 1;
        case PathMeaning::ListFile: {
            // The whole list is read before anything is appended, so a ListFileError thrown here
            // leaves the queue unchanged.
            std::vector<std::string> entries = readListFile(path);
            for (std::string& entry : entries) queue.append(std::move(entry));
            // Moving the strings out does not change the vector's size, so this is the number of
            // entries read.
            return static_cast<int>(entries.size());
        }
        case PathMeaning::Folder: {
            const PathParts parts = splitPath(path);
            // Only the last path part decides whether the folder is hidden. The folder is then
            // skipped and adds nothing.
            if (isHiddenFolderName(parts.name))
                return 0;
            const std::string folder = parts.folder + parts.name;
            // A trailing slash is added only when the joined path lacks one. For example,
            // "/m/rock" is passed as "/m/rock/", while "/m/rock/" is passed unchanged.
            return addFolderMidiFiles(folder.ends_with('/') ? folder : folder + '/', queue);
        }
        case PathMeaning::Missing:
            // With Queue, the path is appended as it stands, so loading it later reports the
            // problem.
            if (missing == MissingPath::Skip)
                return 0;
            queue.append(path);
            return 1;
        case PathMeaning::Other:
            // Falls through to the throw below with nothing appended.
            break;
    }
    throw UnplayablePathError("Cannot open \"" + path + "\": it is neither a file nor a folder.");
}

}  // namespace qz
