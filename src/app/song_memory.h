// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the listener chose for each song (its tracks' roles, transposition and speed), kept in a
// settings file of its own, "songs.prf", so that a song sounds as it was left when it is loaded
// again. A song is known by its path and its size: a file replaced by another of that name starts
// afresh. The file holds the common header, then one song a line, the song used last at the end:
//
//     <size> TAB <transpose> TAB <speed> TAB <roles, "-" for none> TAB <path>
//
// with the roles as the command line's --roles writes them ("1=melody,3=off"). The path comes
// last, so a tab in it needs no escaping; a path holding a line break is not remembered. Only so
// many songs are kept; the one used longest ago goes first.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "arrange/arrangement_options.h"

namespace qz {

/// The listener's choices for one song.
struct SongChoices {
    RoleChoices roles;
    int transpose = 0;
    int speedPercent = kNormalSpeed;

    bool operator==(const SongChoices&) const = default;
    /// Nothing chosen: the song plays as classification and the box make it.
    bool isDefault() const { return *this == SongChoices{}; }
};

/// "1=melody,3=off", as --roles takes it; empty for none.
std::string roleChoicesText(const RoleChoices& choices);
/// The choices of such a text; none when it is not one.
std::optional<RoleChoices> parseRoleChoices(const std::string& text);

class SongMemory {
  public:
    static constexpr const char* kFileName = "songs.prf";
    static constexpr std::size_t kMostSongs = 3000;

    /// The place must outlive the memory. Problems with the file go to `report`.
    SongMemory(const SettingsPlace& place, std::function<void(const std::string&)> report,
               std::size_t mostSongs = kMostSongs);

    /// Reads the file. A line that is not a song's is passed over (and reported once); the
    /// others are kept.
    void read();
    /// What was chosen for the song at `path` of `size` bytes; none when nothing was.
    std::optional<SongChoices> recall(const std::string& path, std::uintmax_t size) const;
    /// Keeps the song's choices as its latest (forgets it when nothing is chosen) and writes the
    /// file when that changed anything. Returns whether the file holds them.
    bool remember(const std::string& path, std::uintmax_t size, const SongChoices& choices);
    std::size_t size() const { return songs_.size(); }

  private:
    struct Song {
        std::string path;
        std::uintmax_t size = 0;
        SongChoices choices;
    };
    std::vector<std::string> lines() const;

    SettingsFile file_;
    std::function<void(const std::string&)> report_;
    std::size_t mostSongs_;
    std::vector<Song> songs_;  // the one used longest ago first
};

}  // namespace qz
