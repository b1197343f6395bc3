// SPDX-License-Identifier: GPL-3.0-or-later
#include "jukebox/folder_scan.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "jukebox/file_names.h"
#include "jukebox/given_paths.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

enum class EntryKind { Folder, File, Other };

/// The order in which a folder's entries are taken. The directory's own order is arbitrary; by
/// name with letters in one case, a dropped album plays in track order whatever case its names
/// use. Names equal but for case follow their plain bytes, so the order is total.
bool takenBefore(const std::string& a, const std::string& b) {
    const int folded = compareFolded(a, b);
    return folded != 0 ? folded < 0 : std::string_view(a) < std::string_view(b);
}

EntryKind kindOf(fs::file_status linkStatus, fs::file_status targetStatus) {
    if (fs::is_symlink(linkStatus))
        return fs::is_regular_file(targetStatus) ? EntryKind::File : EntryKind::Other;
    if (fs::is_directory(linkStatus))
        return EntryKind::Folder;
    return fs::is_regular_file(linkStatus) ? EntryKind::File : EntryKind::Other;
}

struct Entry {
    std::string name;
    EntryKind kind;
};

/// The entries of `folder` whose names the scan takes, in the order it takes them. A folder
/// that cannot be read (gone, not permitted, a path too long) has none.
std::vector<Entry> scannedEntriesOf(const std::string& folder) {
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!isMidiSongName(name))
            continue;
        std::error_code statusError;
        const fs::file_status linkStatus = it->symlink_status(statusError);
        if (statusError)
            continue;
        const fs::file_status targetStatus =
            fs::is_symlink(linkStatus) ? it->status(statusError) : linkStatus;
        entries.push_back(Entry{std::move(name), kindOf(linkStatus, targetStatus)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return takenBefore(a.name, b.name); });
    return entries;
}

}  // namespace

// The folders still to finish are kept in a list of their own rather than on the call stack, so no
// depth of nesting can exhaust it; as links to folders are never entered, every folder is entered
// once and the scan ends.
int addFolderMidiFiles(const std::string& root, JukeboxQueue& queue) {
    struct Folder {
        std::string path;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
    int count = 0;
    std::vector<Folder> open;
    open.push_back(Folder{root, scannedEntriesOf(root)});
    while (!open.empty()) {
        Folder& folder = open.back();
        if (folder.next == folder.entries.size()) {
            open.pop_back();
            continue;
        }
        const Entry& entry = folder.entries[folder.next++];
        std::string path = folder.path + entry.name;
        if (entry.kind == EntryKind::Folder) {
            if (isHiddenFolderName(entry.name))
                continue;
            path += '/';
            std::vector<Entry> inner = scannedEntriesOf(path);
            open.push_back(Folder{std::move(path), std::move(inner)});
        } else if (entry.kind == EntryKind::File) {
            queue.append(std::move(path));
            ++count;
        }
    }
    return count;
}

bool isHiddenFolderName(const std::string& name) {
    return name.starts_with('.') && name != "." && name != "..";
}

PathParts splitPath(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return PathParts{"", std::move(trimmed)};
    return PathParts{trimmed.substr(0, slash + 1), trimmed.substr(slash + 1)};
}

int AddMidiFiles(const std::string& folder, const std::string& name, JukeboxQueue& queue) {
    if (name.empty())
        return 0;
    return addGivenPath(folder + name, queue, MissingPath::Skip);
}

int addDroppedPaths(const std::vector<std::string>& paths, JukeboxQueue& queue,
                    const DropProblem& problem) {
    int count = 0;
    for (const std::string& path : paths) {
        const PathParts parts = splitPath(ExpandLongPath(path));
        try {
            count = AddMidiFiles(parts.folder, parts.name, queue);
        } catch (const std::runtime_error& e) {
            count = 0;
            if (problem)
                problem(e.what());
        }
    }
    return count;
}

std::string dropReport(int count) {
    return std::to_string(count) + "Files add";
}

}  // namespace qz
