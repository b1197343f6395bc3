// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jukebox/list_file.h"
#include "song/atomic_file.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

using Texts = std::vector<std::string>;

// Copies each char into a byte, so a NUL inside the string reaches the reader too. The NUL case
// builds its string with an explicit length of 18 for this reason.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(ListFile, ReadingKeepsMidLinesAndCollapsesEqualNeighbours) {
    struct Case {
        const char* what;
        std::string text;
        Texts entries;
    };
    const Case cases[] = {
        {"the example",
         "C:\\a.mid\r\nC:\\a.mid\r\nreadme.txt\r\nC:\\b.MID\r\nC:\\a.mid\r\n",
         {"C:\\a.mid", "C:\\b.MID", "C:\\a.mid"}},
        {"CR only", "/m/a.mid\r/m/b.mid\r", {"/m/a.mid", "/m/b.mid"}},
        {"LF only", "/m/a.mid\n/m/b.mid\n", {"/m/a.mid", "/m/b.mid"}},
        {"mixed ends, no end after the last",
         "a.mid\r\r\nb.mid\n\rc.mid",
         {"a.mid", "b.mid", "c.mid"}},
        {"empty", "", {}},
        {"no song line", "[Settings]\r\nVolume=3\r\nsong.midi2\r\nk.kara\r\n", {}},
        {"every song extension",
         "a.midi\nb.KAR\nc.MiDi\nd.kar\n",
         {"a.midi", "b.KAR", "c.MiDi", "d.kar"}},
        {"trailing blank, extension in a folder name",
         "a.mid \r\nx.mid/readme\r\n.mid\r\n",
         {".mid"}},
        {"any letter case", "a.Mid\nb.mID\n", {"a.Mid", "b.mID"}},
        {"equal after filtering",
         "a.mid\n\n# comment\na.mid\nb.mid\na.mid\n",
         {"a.mid", "b.mid", "a.mid"}},
        {"equal but for case", "a.mid\nA.mid\n", {"a.mid", "A.mid"}},
        {"text ends at NUL", std::string("a.mid\nb.mid\0c.mid\n", 18), {"a.mid", "b.mid"}},
        {"bytes kept as they stand",
         "  /m/\xE9t\xC3\xA9.mid\n\\\\server\\x.mid\n",
         {"  /m/\xE9t\xC3\xA9.mid", "\\\\server\\x.mid"}},
    };
    // Streaming `what` after the check makes a failing row name itself.
    for (const Case& c : cases) EXPECT_EQ(readListEntries(bytesOf(c.text)), c.entries) << c.what;
}

// An extension runs from the last dot to the end, or is empty when there is no dot or a slash
// comes after it. The song and list-file checks judge only that final extension, so "x.midi2" and
// "q.qzl.mid" are refused.
TEST(ListFile, ExtensionIsTheTextFromTheLastDotUnlessASlashFollows) {
    EXPECT_EQ(extensionOf("/m/song.mid"), ".mid");
    EXPECT_EQ(extensionOf("/m.d/song"), "");
    EXPECT_EQ(extensionOf("song"), "");
    EXPECT_EQ(extensionOf("a.b.MID"), ".MID");
    EXPECT_EQ(extensionOf("/m/.mid"), ".mid");
    EXPECT_TRUE(isMidiSongName("C:\\x.mId"));
    EXPECT_TRUE(isMidiSongName("x.midi"));
    EXPECT_TRUE(isMidiSongName("x.Kar"));
    EXPECT_FALSE(isMidiSongName("x.mid/"));
    EXPECT_FALSE(isMidiSongName("x.midi2"));
    EXPECT_TRUE(isListFilePath("/m/old.to2"));
    EXPECT_TRUE(isListFilePath("q.QzL"));
    EXPECT_FALSE(isListFilePath("q.qzl.mid"));
}

// Each test gets its own temporary folder. path() joins a name to it by plain concatenation, and
// contents() reads the whole file in binary mode so CR bytes are compared exactly as written.
class ListFileOnDisk : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return folder_.path() + name; }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    test::TempFolder folder_;
};

// Every entry, the last included, is followed by CR LF. Writing an empty queue over an existing
// file leaves it empty, with no lone line end, and it reads back as no entries.
TEST_F(ListFileOnDisk, WritesCrLfLinesAndReadsThemBack) {
    const Texts queue = {"/music/a.mid", "/music/b.MIDI", "rel/c.kar", "d.mid"};
    writeListFile(path("q.qzl"), queue);
    EXPECT_EQ(contents(path("q.qzl")), "/music/a.mid\r\n/music/b.MIDI\r\nrel/c.kar\r\nd.mid\r\n");
    EXPECT_EQ(readListFile(path("q.qzl")), queue);

    writeListFile(path("q.qzl"), {});
    EXPECT_EQ(contents(path("q.qzl")), "");
    EXPECT_EQ(readListFile(path("q.qzl")), Texts{});
}

// A read failure's text is "Cannot open file", the quoted path, and then the system's error text.
// A folder opens but fails on reading, which still gives ListFileError. A write into a missing
// folder throws FileWriteError, whose text must contain the path.
TEST_F(ListFileOnDisk, FailuresNameTheFile) {
    try {
        readListFile(path("missing.qzl"));
        FAIL() << "a missing list file was read";
    } catch (const ListFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + path("missing.qzl") + "\". No such file or directory.");
    }
    EXPECT_THROW(readListFile(folder_.path()), ListFileError);  // a folder opens but cannot be read

    const std::string unwritable = path("no-such-folder/q.qzl");
    try {
        writeListFile(unwritable, {"a.mid"});
        FAIL() << "a list file was written into a missing folder";
    } catch (const FileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(unwritable), std::string::npos) << e.what();
    }
}

// /dev/zero never ends, so the reader has to stop at the first NUL byte, as in the "text ends at
// NUL" row, or it would read forever. Here that byte comes first, so there are no entries.
TEST_F(ListFileOnDisk, AnEndlessDeviceEndsAtItsFirstNul) {
    EXPECT_EQ(readListFile("/dev/zero"), Texts{});
}

}  // namespace
}  // namespace qz
