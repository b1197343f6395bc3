// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/song_memory.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace qz {

namespace {

constexpr std::size_t kFirstSongLine = 5;  // after the version and the geometry

template <typename Number>
bool readNumber(std::string_view text, Number& value) {
    // Succeeds only when the whole text is one number of the target type: "12x" stops early, an
    // empty text fails, a sign such as "+1" or "-3" for an unsigned size is refused, and a value
    // beyond the type's range gives an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

/// The fields of a song's line: size, transpose, speed, roles and the path, which may hold tabs.
std::optional<std::vector<std::string_view>> fields(std::string_view line) {
    std::vector<std::string_view> out;
    // Splits off exactly four tab-ended fields and leaves the rest as the path, so
    // "10\t0\t100\t-\ta\tb.mid" yields the path "a\tb.mid"; fewer than four tabs is not a song's
    // line.
    for (int i = 0; i < 4; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        out.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    // No file's path holds a NUL byte.
    if (line.empty() || line.find('\0') != std::string_view::npos)
        return std::nullopt;
    out.push_back(line);
    return out;
}

}  // namespace

std::string roleChoicesText(const RoleChoices& choices) {
    std::string text;
    for (const RoleChoice& c : choices) {
        if (!text.empty())
            text += ',';
        // Pairs follow the order of the choices, so {1, melody}, {3, off} gives "1=melody,3=off".
        text += std::to_string(c.track) + '=' + chosenRoleName(c.role);
    }
    return text;
}

std::optional<RoleChoices> parseRoleChoices(const std::string& text) {
    RoleChoices choices;
    if (text.empty())
        return choices;
    std::istringstream in(text);
    std::string pair;
    // An empty piece, as in "1=melody,,3=off", has no '=' and fails the whole text.
    while (std::getline(in, pair, ',')) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        std::int32_t track = 0;
        const auto role = chosenRoleNamed(std::string_view(pair).substr(equals + 1));
        // The track must be a plain non-negative decimal and the role a name that chosenRoleNamed
        // knows. The same track may appear twice.
        if (!readNumber(std::string_view(pair).substr(0, equals), track) || track < 0 || !role)
            return std::nullopt;
        choices.push_back({track, *role});
    }
    // The loop ends without a final empty piece, so "1=melody," would otherwise pass; it is
    // refused here.
    if (text.back() == ',')
        return std::nullopt;
    return choices;
}

SongMemory::SongMemory(const SettingsPlace& place, std::function<void(const std::string&)> report,
                       std::size_t mostSongs)
    : file_(place, kFileName, kIllegalVersionMessage),
      report_(std::move(report)),
      mostSongs_(std::max<std::size_t>(mostSongs, 1)) {}

void SongMemory::read() {
    // A read replaces everything held, not merges.
    songs_.clear();
    std::size_t passedOver = 0;
    file_.read(
        [&](const SettingsLines& lines) {
            for (std::size_t i = kFirstSongLine; i < lines.size(); ++i) {
                Song song;
                try {
                    const auto f = fields(lines.text(i));
                    std::optional<RoleChoices> roles;
                    // All tests must pass before a song is kept: every number parses, "-" stands
                    // for no roles, the transposition lies within the box's largest, and the speed
                    // lies between the slowest and fastest.
                    if (f && readNumber((*f)[0], song.size) &&
                        readNumber((*f)[1], song.choices.transpose) &&
                        readNumber((*f)[2], song.choices.speedPercent) &&
                        (roles = parseRoleChoices((*f)[3] == "-" ? "" : std::string((*f)[3]))) &&
                        std::abs(song.choices.transpose) <= kLargestBoxTranspose &&
                        song.choices.speedPercent >= kSlowestSpeed &&
                        song.choices.speedPercent <= kFastestSpeed) {
                        song.choices.roles = std::move(*roles);
                        song.path = std::string((*f)[4]);
                        songs_.push_back(std::move(song));
                        continue;
                    }
                } catch (const SettingsLineError&) {
                    // An overlong line: passed over like any other that is not a song's.
                }
                // Reached by every line that failed any test or threw.
                ++passedOver;
            }
        },
        report_);
    // One message for all damaged lines, not one per line.
    if (passedOver > 0 && report_) {
        report_(std::string(kFileName) + ": " + std::to_string(passedOver) +
                " damaged line(s) passed over; the other songs are remembered.");
    }
    // The file may hold more songs than the limit, for example after it was lowered: with 3005
    // lines and a limit of 3000 the first five, used longest ago, go.
    if (songs_.size() > mostSongs_)
        songs_.erase(songs_.begin(), songs_.end() - static_cast<std::ptrdiff_t>(mostSongs_));
}

std::optional<SongChoices> SongMemory::recall(const std::string& path, std::uintmax_t size) const {
    // Searching from the end returns the latest of any duplicate entries.
    const auto song = std::find_if(songs_.rbegin(), songs_.rend(),
                                   [&](const Song& s) { return s.size == size && s.path == path; });
    if (song == songs_.rend())
        return std::nullopt;
    return song->choices;
}

bool SongMemory::remember(const std::string& path, std::uintmax_t size,
                          const SongChoices& choices) {
    // A line break would split the line on reading; the path is refused without writing, and false
    // is returned.
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos ||
        path.size() > kLongestSettingsText / 2)
        return false;
    const auto known = std::find_if(songs_.begin(), songs_.end(), [&](const Song& s) {
        return s.size == size && s.path == path;
    });
    // Already the newest entry with the same choices: nothing would move or change.
    const bool last = known != songs_.end() && known + 1 == songs_.end();
    if (last && known->choices == choices)
        return true;  // nothing to write
    // Default choices for an unknown song: there is nothing to forget.
    if (known == songs_.end() && choices.isDefault())
        return true;
    // Erasing and appending moves the song to the end, marking it as the most recent; default
    // choices only erase it.
    if (known != songs_.end())
        songs_.erase(known);
    if (!choices.isDefault())
        songs_.push_back({path, size, choices});
    if (songs_.size() > mostSongs_)
        songs_.erase(songs_.begin(), songs_.end() - static_cast<std::ptrdiff_t>(mostSongs_));
    return file_.write(lines(), report_);
}

std::vector<std::string> SongMemory::lines() const {
    // The header carries a default geometry.
    std::vector<std::string> out = settingsHeader(WindowGeometry{});
    out.reserve(out.size() + songs_.size());
    for (const Song& s : songs_) {
        const std::string roles = roleChoicesText(s.choices.roles);
        // Size 1000, transpose -2, speed 90, no roles and path "x.mid" give
        // "1000\t-2\t90\t-\tx.mid"; read turns the "-" back into no roles.
        out.push_back(std::to_string(s.size) + '\t' + std::to_string(s.choices.transpose) + '\t' +
                      std::to_string(s.choices.speedPercent) + '\t' +
                      (roles.empty() ? "-" : roles) + '\t' + s.path);
    }
    return out;
}

}  // namespace qz
