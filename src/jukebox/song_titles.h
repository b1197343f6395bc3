// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The titles of the queue's songs, as the jukebox's list shows them. A queue may hold a hundred
// thousand entries on a slow disk, so titles are read on a thread of their own, only for the
// entries that are asked for (those on the screen), newest requests first.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qz {

/// The title the player shows for the MIDI file at `path`: the name of its first track, or the
/// file name without its extension when that name is "Track0", when the file has no track or when
/// it cannot be read. Only the header and the first track are read; anything but a regular file is
/// never read.
std::string readSongTitle(const std::string& path);

class SongTitles {
  public:
    using Reader = std::function<std::string(const std::string& path)>;

    /// `ready` is called on the reading thread each time titles have come in; `read` reads one.
    explicit SongTitles(std::function<void()> ready, Reader read = readSongTitle);
    /// Stops the reading thread after the title it is reading, leaving the other requests.
    ~SongTitles();
    SongTitles(const SongTitles&) = delete;
    SongTitles& operator=(const SongTitles&) = delete;

    /// The title of the song at `path` when it has been read; otherwise none, and it will be.
    std::optional<std::string> find(const std::string& path);

  private:
    void run(std::stop_token stop);

    std::function<void()> ready_;
    Reader read_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::unordered_map<std::string, std::string> titles_;
    std::unordered_set<std::string> requested_;
    std::vector<std::string> requests_;  // the newest last: it is read first
    std::jthread thread_;  // last, so that it starts after and stops before everything it uses
};

}  // namespace qz
