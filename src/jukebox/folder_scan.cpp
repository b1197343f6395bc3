#include "jukebox/folder_scan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "jukebox/list_file.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

enum class EntryKind { Folder, File, Other };

unsigned char upperAscii(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

/// Compares names with ASCII letters as upper case: negative, 0 or positive.
int compareFolded(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = upperAscii(static_cast<unsigned char>(a[i]));
        const unsigned char y = upperAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

/// The order in which a folder's entries are taken. The directory's own order is arbitrary; by
/// name with letters in one case, a dropped album plays in track order whatever case its names
/// use. Names equal but for case follow their plain bytes, so the order is total.
bool takenBefore(const std::string& a, const std::string& b) {
    const int folded = compareFolded(a, b);
    return folded != 0 ? folded < 0 : std::string_view(a) < std::string_view(b);
}

/// Whether the name matches the pattern "*.mid", in which letter case does not matter.
bool matchesMidPattern(const std::string& name) {
    return name.size() >= 4 && hasMidiExtension(std::string_view(name).substr(name.size() - 4));
}

bool isHiddenFolderName(const std::string& name) {
    return name.starts_with('.') && name != "." && name != "..";
}

EntryKind kindOf(fs::file_status linkStatus, fs::file_status targetStatus) {
    if (fs::is_symlink(linkStatus))
        return fs::is_regular_file(targetStatus) ? EntryKind::File : EntryKind::Other;
    if (fs::is_directory(linkStatus))
        return EntryKind::Folder;
    return fs::is_regular_file(linkStatus) ? EntryKind::File : EntryKind::Other;
}

EntryKind kindOf(const fs::path& path) {
    std::error_code ec;
    const fs::file_status linkStatus = fs::symlink_status(path, ec);
    if (ec)
        return EntryKind::Other;
    const fs::file_status targetStatus =
        fs::is_symlink(linkStatus) ? fs::status(path, ec) : linkStatus;
    return kindOf(linkStatus, targetStatus);
}

struct Entry {
    std::string name;
    EntryKind kind;
};

/// The entries of `folder` whose names match "*.mid", in the order the scan takes them. A folder
/// that cannot be read (gone, not permitted, a path too long) has none.
std::vector<Entry> midEntriesOf(const std::string& folder) {
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!matchesMidPattern(name))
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

/// The ".mid" files of `root` (ending in "/") and of its ".mid" subfolders, depth first. The
/// folders still to finish are kept in a list of their own rather than on the call stack, so
/// no depth of nesting can exhaust it; as links to folders are never entered, every folder is
/// entered once and the scan ends.
int addFolderMidiFiles(const std::string& root, JukeboxQueue& queue) {
    struct Folder {
        std::string path;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
    int count = 0;
    std::vector<Folder> open;
    open.push_back(Folder{root, midEntriesOf(root)});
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
            std::vector<Entry> inner = midEntriesOf(path);
            open.push_back(Folder{std::move(path), std::move(inner)});
        } else if (entry.kind == EntryKind::File) {
            queue.append(std::move(path));
            ++count;
        }
    }
    return count;
}

}  // namespace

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
    const std::string path = folder + name;
    switch (kindOf(path)) {
        case EntryKind::Folder:
            return isHiddenFolderName(name) ? 0 : addFolderMidiFiles(path + "/", queue);
        case EntryKind::File:
            if (!hasMidiExtension(name))
                return 0;
            queue.append(path);
            return 1;
        case EntryKind::Other:
            break;
    }
    return 0;
}

int addDroppedPaths(const std::vector<std::string>& paths, JukeboxQueue& queue) {
    int count = 0;
    for (const std::string& path : paths) {
        const PathParts parts = splitPath(ExpandLongPath(path));
        count = AddMidiFiles(parts.folder, parts.name, queue);
    }
    return count;
}

std::string dropReport(int count) {
    return std::to_string(count) + "Files add";
}

}  // namespace qz
