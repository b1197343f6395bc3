// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the list-file reader and checks what it keeps: song entries without
// line ends or NUL bytes, no two equal neighbours, and a queue that a save and a load give back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jukebox/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> entries = qz::readListEntries(std::span(data, size));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& e = entries[i];
        if (!qz::isMidiSongName(e))
            std::abort();
        if (e.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            std::abort();
        if (i > 0 && e == entries[i - 1])
            std::abort();
    }
    if (qz::readListEntries(qz::listFileBytes(entries)) != entries)
        std::abort();
    return 0;
}
