// SPDX-License-Identifier: GPL-3.0-or-later
#include "jukebox/file_names.h"

#include <algorithm>

namespace qz {

char upperAscii(char c) {
    // Only 'a' to 'z' change; every other byte, including those above 127, stays as it is.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int compareFolded(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Bytes are compared unsigned, so those above 127 sort after all ASCII.
        const auto x = static_cast<unsigned char>(upperAscii(a[i]));
        const auto y = static_cast<unsigned char>(upperAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other (folded), the shorter comes first: "AB" before "abc".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string_view extensionOf(std::string_view path) {
    // The last '.' or '/' is searched for; a '/' there means the dot was in a folder name. So
    // "a.b/c" has no extension, and "song.mid" has ".mid".
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.')
        return {};
    return path.substr(dot);
}

bool extensionIs(std::string_view path, std::string_view upper) {
    const std::string_view extension = extensionOf(path);
    // Only the path side is folded, so `upper` must be given in upper case. The size check rejects
    // ".mid " against ".MID".
    return extension.size() == upper.size() &&
           std::equal(extension.begin(), extension.end(), upper.begin(),
                      [](char a, char b) { return upperAscii(a) == b; });
}

bool isMidiSongName(std::string_view path) {
    // The same rule is used for list files and folder scans.
    return extensionIs(path, ".MID") || extensionIs(path, ".MIDI") || extensionIs(path, ".KAR");
}

bool isListFilePath(std::string_view path) {
    return extensionIs(path, ".QZL") || extensionIs(path, ".TO2");
}

}  // namespace qz
