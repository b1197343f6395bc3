// SPDX-License-Identifier: GPL-3.0-or-later
#include "jukebox/song_titles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "song/byte_cursor.h"
#include "song/events.h"

namespace qz {

namespace {

// The title of a larger file is its file name: its first track is not looked for so far in.
constexpr std::size_t kLargestRead = std::size_t{64} << 20;

/// The bytes of the regular file at `path`, up to the limit; none for anything else. Opened
/// without waiting, so a pipe in a file's place cannot hold the reading up.
std::vector<std::uint8_t> readRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(
            std::min(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), kLargestRead));
        std::size_t used = 0;
        while (used < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
            if (n <= 0)
                break;
            used += static_cast<std::size_t>(n);
        }
        bytes.resize(used);
    }
    ::close(fd);
    return bytes;
}

/// The name of the file's first track as the reader takes it (its last track name event), if the
/// track has one. Raises MidiReadError where the bytes run out or make no sense.
std::optional<std::string> firstTrackName(const std::vector<std::uint8_t>& bytes) {
    ByteCursor p(bytes);
    if (p.remaining() < 14 || std::memcmp(p.position(), "MThd", 4) != 0)
        return std::nullopt;
    p.take(4);
    if (p.bigEndian(4) != 6)
        return std::nullopt;
    p.take(6);
    if (p.remaining() < 8 || std::memcmp(p.position(), "MTrk", 4) != 0)
        return std::nullopt;
    p.take(8);  // the reader goes by the events, not by the chunk's length
    std::optional<std::string> name;
    std::uint8_t status = 0;
    for (;;) {
        if (readVarLen(p) < 0)
            return name;
        const std::uint8_t previous = status;
        status = p.byte();
        if (status < 0x80) {
            if (previous < 0x80)
                return name;
            status = previous;
            p.stepBack();
        }
        if (status < 0xF0) {
            const std::uint8_t kind = status & 0xF0;
            p.take(kind == 0xC0 || kind == 0xD0 ? 1 : 2);
        } else if (status == 0xF0 || status == 0xF7) {
            const std::int32_t length = readVarLen(p);
            if (length > 0)
                p.take(static_cast<std::size_t>(length));
        } else if (status == 0xFF) {
            const std::uint8_t type = p.byte();
            const std::int32_t length = readVarLen(p);
            const auto data = length > 0 ? p.take(static_cast<std::size_t>(length))
                                         : std::span<const std::uint8_t>();
            if (type == 0x2F)
                return name;
            if (type == 0x03)
                name = std::string(data.begin(), data.end());
        } else {
            // System common and real-time messages: stepped over, the running status kept.
            p.take(status == 0xF2 ? 2 : status == 0xF1 || status == 0xF3 ? 1 : 0);
            status = previous;
        }
    }
}

}  // namespace

std::string readSongTitle(const std::string& path) {
    std::optional<std::string> name;
    try {
        name = firstTrackName(readRegularFile(path));
    } catch (const MidiReadError&) {
        name.reset();
    }
    if (name && *name != "Track0")
        return *name;
    return std::filesystem::path(path).stem().string();
}

SongTitles::SongTitles(std::function<void()> ready, Reader read)
    : ready_(std::move(ready)),
      read_(std::move(read)),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

SongTitles::~SongTitles() = default;

std::optional<std::string> SongTitles::find(const std::string& path) {
    {
        const std::lock_guard lock(mutex_);
        if (const auto known = titles_.find(path); known != titles_.end())
            return known->second;
        if (!requested_.insert(path).second)
            return std::nullopt;
        requests_.push_back(path);
    }
    wake_.notify_one();
    return std::nullopt;
}

void SongTitles::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return !requests_.empty(); })) {
        const std::string path = std::move(requests_.back());
        requests_.pop_back();
        lock.unlock();
        std::string title = read_(path);
        lock.lock();
        titles_.emplace(path, std::move(title));
        requested_.erase(path);
        lock.unlock();
        ready_();
        lock.lock();
    }
}

}  // namespace qz
