// SPDX-License-Identifier: GPL-3.0-or-later
// What a path given to the program means, whichever way it comes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jukebox/given_paths.h"
#include "jukebox/list_file.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

using Texts = std::vector<std::string>;

// meaningOf looks at what the path is before its name: a plain file, or a link to one, is a Song
// whatever its extension, unless its last extension is qzl or TO2 in any case, which makes it a
// ListFile; "h.qzl.mid" stays a Song.
TEST(GivenPaths, AFileNamedExplicitlyIsASongWhateverItsExtensionAndOnlyListsAreToldByTheirs) {
    const test::TempFolder root;
    for (const char* name : {"a.mid", "b.MIDI", "c.kar", "d.txt", "noextension", "e.qzl", "f.TO2",
                             "g.Qzl", "h.qzl.mid"}) {
        root.file(name);
    }
    root.folder("album.mid");
    root.folder("plain");
    std::filesystem::create_symlink("plain", root.path() + "linked");
    std::filesystem::create_symlink("a.mid", root.path() + "song-link");
    std::filesystem::create_symlink("nowhere.mid", root.path() + "dangling.mid");
    ASSERT_EQ(::mkfifo((root.path() + "pipe.mid").c_str(), 0600), 0);

    // Any folder is a Folder, even one named like a song, with a trailing slash or reached through
    // a link; a dangling link is Missing like an absent path, and the pipe is Other.
    const std::pair<const char*, PathMeaning> cases[] = {
        {"a.mid", PathMeaning::Song},           {"b.MIDI", PathMeaning::Song},
        {"c.kar", PathMeaning::Song},           {"d.txt", PathMeaning::Song},
        {"noextension", PathMeaning::Song},     {"song-link", PathMeaning::Song},
        {"h.qzl.mid", PathMeaning::Song},       {"e.qzl", PathMeaning::ListFile},
        {"f.TO2", PathMeaning::ListFile},       {"g.Qzl", PathMeaning::ListFile},
        {"album.mid", PathMeaning::Folder},     {"plain/", PathMeaning::Folder},
        {"linked", PathMeaning::Folder},        {"gone.mid", PathMeaning::Missing},
        {"dangling.mid", PathMeaning::Missing}, {"pipe.mid", PathMeaning::Other},
    };
    for (const auto& [name, meaning] : cases)
        EXPECT_EQ(meaningOf(root.path() + name), meaning) << name;
}

TEST(GivenPaths, WhatEachMeaningAddsToTheQueue) {
    const test::TempFolder root;
    const std::string song = root.file("tune.kar");
    const std::string list = root.file("set.TO2", "[list]\r\nx.mid\r\ny.midi\r\nz.MID\r\n");
    root.file("album/2.midi");
    root.file("album/1.mid");
    root.file("album/cover.jpg");
    ASSERT_EQ(::mkfifo((root.path() + "pipe").c_str(), 0600), 0);
    JukeboxQueue queue;

    EXPECT_EQ(addGivenPath(song, queue, MissingPath::Skip), 1);
    // The count is the number queued: the list's three entries go in as written, its "[list]" line
    // left out; "album//" yields its two songs in name order without the picture, under a single
    // slash.
    EXPECT_EQ(addGivenPath(list, queue, MissingPath::Skip), 3);
    EXPECT_EQ(addGivenPath(root.path() + "album//", queue, MissingPath::Skip), 2);
    EXPECT_EQ(addGivenPath(root.path() + "gone.mid", queue, MissingPath::Skip), 0);
    EXPECT_EQ(queue.texts(), (Texts{song, "x.mid", "y.midi", "z.MID", root.path() + "album/1.mid",
                                    root.path() + "album/2.midi"}));

    // Named on a command line, a path that leads nowhere is queued, so loading it tells why.
    queue.replace({});
    // With MissingPath::Queue the missing path is queued as given instead of skipped, while a pipe
    // still throws and leaves the queue as it was.
    EXPECT_EQ(addGivenPath("gone.mid", queue, MissingPath::Queue), 1);
    EXPECT_EQ(queue.texts(), Texts{"gone.mid"});
    EXPECT_THROW(addGivenPath(root.path() + "pipe", queue, MissingPath::Queue),
                 UnplayablePathError);
    EXPECT_EQ(queue.count(), 1u);
}

}  // namespace
}  // namespace qz
