// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jukebox/folder_scan.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

using Texts = std::vector<std::string>;

// splitPath drops trailing slashes from the whole path before splitting at the last slash left,
// and the folder keeps that slash: "/music/album/" gives "/music/" and "album", while
// "rel//x.mid//" gives "rel//" with its inner slashes as they were. A path with no slash has an
// empty folder; "/" alone is all folder with an empty name.
TEST(FolderScan, SplitPathKeepsTheSlashWithTheFolder) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/music/a.mid", "/music/", "a.mid"},
        {"/music/album/", "/music/", "album"},
        {"a.mid", "", "a.mid"},
        {"/a.mid", "/", "a.mid"},
        {"/", "/", ""},
        {"rel//x.mid//", "rel//", "x.mid"},
    };
    for (const Case& c : cases) {
        const PathParts parts = splitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
    }
    // The report is the count written straight against its words, with no space between them.
    EXPECT_EQ(dropReport(12), "12Files add");
}

// Each test gets a fresh temporary folder and an empty queue; root.path() ends with a slash, since
// it is joined to relative paths by plain concatenation and cut off again by its length.
class Drop : public ::testing::Test {
  protected:
    /// Drops the paths (relative to the temporary folder) on an empty queue; returns the count.
    int drop(const Texts& relative) {
        Texts paths;
        for (const std::string& r : relative) paths.push_back(root.path() + r);
        // The count returned comes from the last path alone, not from everything added, as
        // TheCountIsThatOfTheLastPath shows.
        return addDroppedPaths(paths, queue);
    }
    /// The queue's entries relative to the temporary folder.
    Texts added() const {
        Texts out;
        // Each entry must begin with the temporary folder; entries read from a list file name
        // other folders, so that test compares queue.texts() directly.
        for (const std::string& e : queue.texts()) out.push_back(e.substr(root.path().size()));
        return out;
    }

    test::TempFolder root;
    JukeboxQueue queue;
};

TEST_F(Drop, AFolderAddsItsMidMidiAndKarFilesInAnyCase) {
    root.file("album/x.mid");
    root.file("album/y.MID");
    root.file("album/z.txt");
    root.file("album/song.midi");
    root.file("album/karaoke.kar");
    root.file("album/w.MiDi");
    root.file("album/v.midi2");
    root.file("album/old.KAR");
    // Six of the eight: the extension is matched in any case, while ".txt" and ".midi2" stay out;
    // the order is by name with case folded: k, o, s, w, x, y.
    EXPECT_EQ(drop({"album"}), 6);
    EXPECT_EQ(added(), (Texts{"album/karaoke.kar", "album/old.KAR", "album/song.midi",
                              "album/w.MiDi", "album/x.mid", "album/y.MID"}));
    queue.replace({});
    EXPECT_EQ(drop({"album/."}), 6);  // "." is the folder itself, not a hidden one
    EXPECT_EQ(added().front(), "album/./karaoke.kar");
}

TEST_F(Drop, TheCountIsThatOfTheLastPath) {
    for (const char* name : {"a.mid", "b.mid", "c.mid", "notes.txt", "song.midi"}) root.file(name);
    for (const char* name : {"five/1.mid", "five/2.mid", "five/3.mid", "five/4.mid", "five/5.mid"})
        root.file(name);
    root.folder("empty");

    // Three files dropped together are all queued, but the count is 1, that of "c.mid" alone;
    // below, a folder followed by an empty one counts 0 though five songs came in.
    EXPECT_EQ(drop({"a.mid", "b.mid", "c.mid"}), 1);
    EXPECT_EQ(added(), (Texts{"a.mid", "b.mid", "c.mid"}));
    queue.replace({});
    EXPECT_EQ(drop({"five", "empty"}), 0);
    EXPECT_EQ(queue.count(), 5u);
    queue.replace({});
    // A file dropped by itself is taken whatever its name says.
    EXPECT_EQ(drop({"five", "notes.txt"}), 1);
    EXPECT_EQ(queue.count(), 6u);
    queue.replace({});
    EXPECT_EQ(drop({"song.midi"}), 1);
    EXPECT_EQ(drop({"gone.mid"}), 0);
    EXPECT_EQ(queue.count(), 1u);
    queue.replace({});
    EXPECT_EQ(drop({}), 0);
    EXPECT_TRUE(queue.empty());
}

TEST_F(Drop, OnlySubfoldersNamedLikeMidiFilesAreEnteredAndHiddenOnesNever) {
    root.file("top/b.mid");
    root.file("top/inner.mid/deeper.mid/d.mid");
    root.file("top/inner.mid/c.mid");
    root.file("top/inner.mid/plain/lost.mid");
    root.file("top/plain/lost.mid");
    root.file("top/.hidden.mid/lost.mid");
    root.file("top/.dotfile.mid");
    // Only "b.mid", ".dotfile.mid" and what lies under "inner.mid" are taken: "plain" is skipped
    // at every depth, and ".hidden.mid" is skipped as a folder though a hidden file is taken.
    EXPECT_EQ(drop({"top"}), 4);
    // Depth first, in name order: ".dotfile.mid" < "b.mid" < "inner.mid".
    EXPECT_EQ(added(), (Texts{"top/.dotfile.mid", "top/b.mid", "top/inner.mid/c.mid",
                              "top/inner.mid/deeper.mid/d.mid"}));
    queue.replace({});
    EXPECT_EQ(drop({"top/.hidden.mid"}), 0);  // dropped itself, a hidden folder is still skipped
    EXPECT_EQ(drop({"top/inner.mid/"}), 2);   // a trailing slash names the same folder
}

TEST_F(Drop, EntriesAreTakenByNameWithLettersInOneCase) {
    for (const char* name : {"b.mid", "_x.mid", "a.mid", "C.MID", "A.mid", "10.mid", "9.mid"}) {
        root.file(std::string("f/") + name);
    }
    EXPECT_EQ(drop({"f"}), 7);
    // Digits come first and "10" before "9", so names are compared character by character, not as
    // numbers; "_x.mid" after every letter shows letters are compared as capitals, whose codes lie
    // below "_".
    EXPECT_EQ(added(), (Texts{"f/10.mid", "f/9.mid", "f/A.mid", "f/a.mid", "f/b.mid", "f/C.MID",
                              "f/_x.mid"}));
}

TEST_F(Drop, LinksToFilesCountButLinksToFoldersAreNeverFollowed) {
    root.file("f/real.mid");
    root.file("elsewhere/far.mid");
    std::filesystem::create_symlink("real.mid", root.path() + "f/link.mid");
    std::filesystem::create_symlink(".", root.path() + "f/loop.mid");
    std::filesystem::create_symlink("..", root.path() + "f/up.mid");
    std::filesystem::create_symlink("../elsewhere", root.path() + "f/away.mid");
    std::filesystem::create_symlink("nowhere.mid", root.path() + "f/dangling.mid");
    // Of the five links only "link.mid", which points at a file, counts; "loop", "up" and "away"
    // lead to folders and "dangling" leads nowhere.
    EXPECT_EQ(drop({"f"}), 2);
    EXPECT_EQ(added(), (Texts{"f/link.mid", "f/real.mid"}));
    // A link dropped by itself leads to its folder; inside, links to folders are still not
    // followed, so the scan cannot go round.
    queue.replace({});
    EXPECT_EQ(drop({"f/loop.mid"}), 2);
    EXPECT_EQ(added(), (Texts{"f/loop.mid/link.mid", "f/loop.mid/real.mid"}));
}

TEST_F(Drop, AListFileAddsItsEntriesAndWhatCannotBeAddedIsToldWhileTheDropGoesOn) {
    root.file("evening.qzl", "/m/a.mid\r\nreadme.txt\r\n/m/b.MID\r\n");
    root.file("late.mid");
    ASSERT_EQ(::mkfifo((root.path() + "pipe.mid").c_str(), 0600), 0);
    std::vector<std::string> problems;
    const int count = addDroppedPaths(
        {root.path() + "evening.qzl", root.path() + "pipe.mid", root.path() + "late.mid"}, queue,
        [&](const std::string& message) { problems.push_back(message); });
    // The list adds its two song entries as written, without checking that they exist, and leaves
    // "readme.txt" out; the pipe is reported through the callback and the drop still reaches
    // "late.mid", whose single song is the count.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(queue.texts(), (Texts{"/m/a.mid", "/m/b.MID", root.path() + "late.mid"}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("pipe.mid"), std::string::npos) << problems[0];
    queue.replace({});
    EXPECT_EQ(drop({"evening.qzl"}), 2);
}

TEST_F(Drop, DeepNestingEnds) {
    constexpr int kDepth = 400;
    std::string path = "n.mid";
    for (int i = 0; i < kDepth; ++i) {
        root.file(path + "/s.mid");
        path += "/n.mid";
    }
    EXPECT_EQ(drop({"n.mid"}), kDepth);
    // The deepest file comes first: each folder's "n.mid" is entered before its "s.mid".
    EXPECT_EQ(added().front().size(),
              std::string("n.mid/").size() * kDepth + std::string("s.mid").size());
}

}  // namespace
}  // namespace qz
