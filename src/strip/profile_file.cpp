// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "strip/mechanism.h"

namespace qz {

namespace {

// 64 KiB, that is 65536 bytes.
constexpr std::size_t kLargestProfile = std::size_t{64} << 10;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// '\r' counts as a blank, so lines with CRLF endings lose it when trimmed. '\n' is not needed here
// because lines are split on it.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

/// The line up to its comment: a `#` at the line's start or after a space or tab.
std::string_view withoutComment(std::string_view line) {
    // Example: in "keys = F#4 # top", the '#' of F#4 follows 'F' and stays. The later one follows
    // a space and cuts the comment.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    }
    return line;
}

}  // namespace

// from_chars does not take a '+', so one is skipped here. The whole text must be used, so "+"
// alone, "4a" and numbers beyond int give none.
std::optional<int> parseWholeNumber(std::string_view text) {
    int v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, v);
    if (first == last || error != std::errc() || end != last)
        return std::nullopt;
    return v;
}

// from_chars reads independently of the locale, and it takes no leading '+'. "inf" and "nan" parse
// but are refused as not finite.
std::optional<double> parseDecimal(std::string_view text) {
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(v))
        return std::nullopt;
    return v;
}

// "%g" keeps at most six significant digits and drops trailing zeros: 41.0 gives "41", 1.8 gives
// "1.8".
std::string formatNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

ProfileFile::ProfileFile(const std::filesystem::path& file, std::span<const std::string_view> known,
                         std::string_view kind)
    : file_(file.string()), kind_(kind) {
    // Reading and collecting both happen here, so a constructed ProfileFile always holds a
    // well-formed file's settings.
    collect(readText(), known);
}

std::string ProfileFile::nameWithout(std::string_view extension) const {
    const std::string name = std::filesystem::path(file_).filename().string();
    // Example: "my box.box" gives "my box"; a name without the extension is returned whole.
    return name.ends_with(extension) ? name.substr(0, name.size() - extension.size()) : name;
}

void ProfileFile::fail(int line, const std::string& what) const {
    throw StripError(file_ + ":" + std::to_string(line) + ": " + what);
}

std::string ProfileFile::readText() const {
    // Only a regular file is opened: opening a FIFO would wait for a writer that never comes,
    // and the player lists the profiles as it starts.
    std::error_code error;
    // When `status` fails (for example, the file is missing), `error` is set and the regular-file
    // check is skipped. The ifstream then fails, and errno gives the reason.
    const std::filesystem::file_type type = std::filesystem::status(file_, error).type();
    if (type == std::filesystem::file_type::directory)
        throw StripError("Cannot open file \"" + file_ + "\". " + std::strerror(EISDIR) + ".");
    if (!error && type != std::filesystem::file_type::regular)
        throw StripError("Cannot open file \"" + file_ + "\": it is not a regular file.");
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        throw StripError("Cannot open file \"" + file_ + "\". " + std::strerror(errno) + ".");
    // One byte more than the limit is read, so a file of exactly 64 KiB passes. A larger one shows
    // up without being read to its end.
    std::string text(kLargestProfile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLargestProfile)
        throw StripError(file_ + ": too large for a " + kind_ + " (more than 64 KiB)");
    return text;
}

void ProfileFile::collect(std::string_view text, std::span<const std::string_view> known) {
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    int number = 0;
    // The `number == 0` condition makes an empty text run one pass, so `lastLine_` is at least 1.
    // A final '\n' does not add an empty last line: "a = 1\n" has one line.
    while (!text.empty() || number == 0) {
        ++number;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // A NUL byte marks the file as not text.
        if (line.find('\0') != std::string_view::npos)
            fail(number, "not a line of text");
        line = trimmed(withoutComment(line));
        if (line.empty())
            continue;
        // Split at the first '=', so a value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            fail(number, "expected key = value");
        const std::string key(trimmed(line.substr(0, equals)));
        const std::string value(trimmed(line.substr(equals + 1)));
        if (std::find(known.begin(), known.end(), key) == known.end())
            fail(number, "unknown key \"" + key + "\"");
        // A repeated key fails, naming the line where it first appeared.
        if (has(key)) {
            fail(number, key + " is given twice (first on line " +
                             std::to_string(settings_.at(key).line) + ")");
        }
        if (value.empty())
            fail(number, key + " has no value");
        // Kept by key name. The line number is kept for later messages and for `keysInFileOrder`.
        settings_[key] = ProfileSetting{value, number};
    }
    lastLine_ = number;
}

const ProfileSetting& ProfileFile::required(const std::string& key) const {
    // A missing key is reported on the file's last line, since no line holds it.
    if (!has(key))
        fail(lastLine_, "missing " + key);
    return settings_.at(key);
}

std::vector<std::string> ProfileFile::keysInFileOrder() const {
    std::vector<std::pair<int, std::string>> order;
    for (const auto& [key, setting] : settings_) order.emplace_back(setting.line, key);
    // The map keeps keys sorted by name, so they are sorted again here by line. Line numbers are
    // unique because each line holds at most one key.
    std::sort(order.begin(), order.end());
    std::vector<std::string> keys;
    for (auto& [line, key] : order) keys.push_back(std::move(key));
    return keys;
}

std::vector<int> ProfileFile::keyList(const std::string& key, bool ascending) const {
    const ProfileSetting& s = required(key);
    std::vector<int> keys;
    std::string_view rest = s.value;
    while (!rest.empty()) {
        // Blanks and commas both separate. "60, 62" splits into "60", an empty token that is
        // skipped, and "62".
        const std::size_t end = std::min(rest.find_first_of(" \t,"), rest.size());
        const std::string_view token = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (token.empty())
            continue;
        const std::optional<int> k = parseKey(token);
        if (!k) {
            fail(s.line, key + ": \"" + std::string(token) +
                             "\" is neither a MIDI key 0-127 nor a note name such as A#4");
        }
        // Strictly rising: a repeated key fails as well as a falling one.
        if (ascending && !keys.empty() && *k <= keys.back()) {
            fail(s.line,
                 key + " must ascend: " + std::string(token) + " follows " + keyName(keys.back()));
        }
        keys.push_back(*k);
    }
    // A value of separators only, such as ",,", has text but no keys.
    if (keys.empty())
        fail(s.line, key + " has no value");
    return keys;
}

int ProfileFile::whole(const std::string& key, int limit, const std::string& what) const {
    const ProfileSetting& s = required(key);
    const std::optional<int> v = parseWholeNumber(s.value);
    // The limit holds both ways: with limit 48, both -49 and 49 fail.
    if (!v || std::abs(*v) > limit)
        fail(s.line, what + ", not \"" + s.value + "\"");
    return *v;
}

double ProfileFile::number(const std::string& key, double least, double most, bool aboveLeast,
                           const std::string& what) const {
    const ProfileSetting& s = required(key);
    const std::optional<double> v = parseDecimal(s.value);
    // With least 0 and `aboveLeast`, a value of 0 fails while 1000 passes when `most` is 1000.
    if (!v || *v < least || (aboveLeast && *v <= least) || *v > most)
        fail(s.line, what + ", not \"" + s.value + "\"");
    return *v;
}

}  // namespace qz
