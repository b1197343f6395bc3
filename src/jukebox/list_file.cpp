// SPDX-License-Identifier: GPL-3.0-or-later
#include "jukebox/list_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "song/atomic_file.h"

namespace qz {

namespace {

// The message adds strerror's text for the errno captured at the failure.
[[noreturn]] void failToRead(const std::string& path, int error) {
    throw ListFileError("Cannot open file \"" + path + "\". " + std::strerror(error) + ".");
}

struct FileCloser {
    // unique_ptr calls the deleter only for a non-null pointer, so fclose never sees null.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

/// The file's bytes up to its first NUL byte (the rest is never text of the list).
std::vector<std::uint8_t> readTextPart(const std::string& path) {
    // Binary mode keeps CR and LF bytes exactly as stored.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        failToRead(path, errno);
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file.get())) > 0) {
        const std::uint8_t* begin = block;
        const std::uint8_t* end = block + n;
        // Only bytes before a NUL are kept, and reading stops there without touching the rest of
        // the file.
        const std::uint8_t* nul = std::find(begin, end, 0);
        bytes.insert(bytes.end(), begin, nul);
        if (nul != end)
            return bytes;
    }
    // fread returning 0 means either end of file or an error, and ferror tells the two apart.
    if (std::ferror(file.get()) != 0)
        failToRead(path, errno);
    return bytes;
}

}  // namespace

std::vector<std::string> readListEntries(std::span<const std::uint8_t> bytes) {
    // The span is cut at its own first NUL too, so bytes from any source follow the same rule.
    const auto nul = std::find(bytes.begin(), bytes.end(), 0);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<std::size_t>(nul - bytes.begin()));
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // Only repeats among kept lines are dropped. "a.mid", "x.txt", "a.mid" gives one "a.mid",
        // because the dropped "x.txt" does not separate the two.
        if (isMidiSongName(line) && (entries.empty() || entries.back() != line))
            entries.emplace_back(line);
        start = end + 1;
        // CR LF counts as one break. In "a.mid\r\nb.mid" the next line starts at 'b'; a lone CR or
        // LF is one break each.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++start;
    }
    return entries;
}

std::vector<std::string> readListFile(const std::string& path) {
    return readListEntries(readTextPart(path));
}

// The last entry is terminated too, and an empty list gives no bytes.
std::vector<std::uint8_t> listFileBytes(const std::vector<std::string>& entries) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& e : entries) {
        bytes.insert(bytes.end(), e.begin(), e.end());
        bytes.push_back('\r');
        bytes.push_back('\n');
    }
    return bytes;
}

void writeListFile(const std::string& path, const std::vector<std::string>& entries) {
    writeFileAtomically(path, listFileBytes(entries));
}

}  // namespace qz
