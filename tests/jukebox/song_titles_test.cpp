// SPDX-License-Identifier: GPL-3.0-or-later
// The titles the jukebox's list shows: read from a file's first track, off the window thread.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "jukebox/song_titles.h"
#include "song/smf_reader.h"
#include "song/song.h"
#include "support/smf_bytes.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

using test::Bytes;
using test::smf;

// Keeps every byte, zeros included, so folder.file writes exactly the bytes given.
std::string text(const Bytes& b) {
    return {b.begin(), b.end()};
}

// When the first track gives no name, or the file cannot be read as a song ("not midi.kar", "cut
// short.mid"), the title falls back to the file name without its extension. The "only a later
// track named" row shows that names in other tracks are ignored.
TEST(SongTitles, TheTitleIsTheFirstTracksNameAsThePlayerShowsIt) {
    const test::TempFolder folder;
    struct Case {
        const char* name;  // the file's name in the folder
        Bytes bytes;
        const char* title;
    };
    const Case cases[] = {
        {"named.mid", smf(1, 480, {"00 FF 03 05 57 61 6C 74 7A 00 FF 2F 00", "00 FF 2F 00"}),
         "Waltz"},
        {"later name wins.mid",
         smf(1, 480,
             {"00 FF 03 01 41 00 F0 03 7E 09 F7 00 90 3C 40 10 3E 40 00 FF 03 01 42 "
              "00 FF 2F 00"}),
         "B"},
        {"track0.mid", smf(0, 480, {"00 FF 03 06 54 72 61 63 6B 30 00 FF 2F 00"}), "track0"},
        {"unnamed.mid", smf(1, 480, {"00 90 3C 40 10 80 3C 40 00 FF 2F 00"}), "unnamed"},
        {"only a later track named.mid",
         smf(1, 480, {"00 FF 2F 00", "00 FF 03 03 53 6F 6C 00 FF 2F 00"}),
         "only a later track named"},
        {"not midi.kar", test::bytes("52 49 46 46 00 00 00 00"), "not midi"},
        {"cut short.mid",
         test::bytes("4D 54 68 64 00 00 00 06 00 01 00 01 01 E0 4D 54 72 6B 00 00 00 10 00 FF "
                     "03 09 57"),
         "cut short"},
    };
    // Each file is also loaded with the player's own reader. Files it rejects are skipped; for the
    // rest, readSongTitle must match midiSong::title().
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name, text(c.bytes));
        EXPECT_EQ(readSongTitle(path), c.title) << c.name;
        midiSong song;
        try {
            load(song, path);
        } catch (const MidiReadError&) {
            continue;
        }
        EXPECT_EQ(readSongTitle(path), song.title()) << c.name << ": not as the player shows it";
    }
    // A missing file also falls back to its name.
    EXPECT_EQ(readSongTitle(folder.path() + "gone.mid"), "gone");
    // A named pipe with no writer would block a plain open for reading until a writer appears.
    ASSERT_EQ(::mkfifo((folder.path() + "pipe.mid").c_str(), 0600), 0);
    EXPECT_EQ(readSongTitle(folder.path() + "pipe.mid"), "pipe");  // and it did not wait
}

// SongTitles takes a callback that fires when a title is ready, and the function that reads one.
// find returns nothing until the title is read, and the reading runs off the calling thread.
TEST(SongTitles, TitlesAreReadOffTheCallersThreadNewestRequestFirst) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> readOrder;
    // firstMayEnd releases the held first read; ready counts the ready callbacks.
    bool firstMayEnd = false;
    int ready = 0;
    SongTitles titles(
        [&] {
            const std::lock_guard lock(mutex);
            ++ready;
            arrived.notify_all();
        },
        [&](const std::string& path) {
            std::unique_lock lock(mutex);
            readOrder.push_back(path);
            arrived.notify_all();
            // The first read waits, so that the next requests queue up behind it.
            arrived.wait(lock, [&] { return path != "first" || firstMayEnd; });
            return "title of " + path;
        });

    // Starts the read of "first", which then waits inside the reader.
    EXPECT_EQ(titles.find("first"), std::nullopt);
    {
        // Waiting until "first" is actually being read makes the later requests queue behind it
        // instead of racing it.
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return !readOrder.empty(); });
    }
    // The second "b" is a duplicate of a pending request.
    for (const char* path : {"a", "b", "c", "b"}) EXPECT_EQ(titles.find(path), std::nullopt);
    {
        const std::lock_guard lock(mutex);
        firstMayEnd = true;
    }
    arrived.notify_all();
    {
        std::unique_lock lock(mutex);
        // Four callbacks means four reads: the repeated "b" was not read twice. The order shows
        // that pending paths run newest first by their first request: c, then b, then a.
        arrived.wait(lock, [&] { return ready == 4; });
        EXPECT_EQ(readOrder, (std::vector<std::string>{"first", "c", "b", "a"}));
    }
    // A title already read is returned straight away.
    EXPECT_EQ(titles.find("b"), "title of b");
    EXPECT_EQ(titles.find("first"), "title of first");
}

}  // namespace
}  // namespace qz
