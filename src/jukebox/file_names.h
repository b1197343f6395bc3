// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The names of the files the jukebox meets: their extensions, compared without regard to the
// letter case of ASCII letters, as the file names of MIDI collections come in any case.

#include <string_view>

namespace qz {

/// The byte with an ASCII lower-case letter made upper case; any other byte as it is.
char upperAscii(char c);

/// Compares texts with ASCII letters as upper case: negative, 0 or positive.
int compareFolded(std::string_view a, std::string_view b);

/// The extension of a path or name: the text from its last "." to the end, or empty when a "/"
/// follows that dot or there is none.
std::string_view extensionOf(std::string_view path);

/// Whether the path's extension in upper case (ASCII letters only) is `upper`.
bool extensionIs(std::string_view path, std::string_view upper);

/// Whether the extension is ".mid", ".midi" or ".kar" in any letter case (".mid " and ".midi2" are
/// not): the songs a list file keeps and a folder scan takes. Both use the one rule, so that a list
/// the jukebox saved loads back whole and a dropped folder gives the songs the Add dialog shows.
bool isMidiSongName(std::string_view path);

/// Whether the path names a list file: its extension is ".qzl" or ".TO2" in any letter case.
bool isListFilePath(std::string_view path);

}  // namespace qz
