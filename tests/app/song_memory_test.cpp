// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/song_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Tests that per-song choices are saved to a tab-separated settings file and read back.
// MemoryFolder makes a temporary root with "working" and "settings" folders and builds each
// SongMemory on that place. Each memory gets a report callback that collects messages into
// reports, and read() is called on it before a test sees it. file() returns the saved file's raw
// bytes so that a test can compare them exactly. The tests cover the written format, the cap on
// how many songs are kept, damaged files, newer-version files and the text form of role choices.
struct MemoryFolder {
    test::TempFolder root;
    // Members are initialised in declaration order, so root exists before its path is used here,
    // and settings is set before place is built from it.
    fs::path settings = fs::path(root.path()) / "settings";
    SettingsPlace place{fs::path(root.path()) / "working", settings};
    std::vector<std::string> reports;

    MemoryFolder() {
        fs::create_directories(fs::path(root.path()) / "working");
        fs::create_directories(settings);
    }
    // most is the number of songs the memory keeps; read() runs before returning, so a new memory
    // sees what an earlier one saved.
    SongMemory memory(std::size_t most = SongMemory::kMostSongs) {
        SongMemory m(
            place, [this](const std::string& r) { reports.push_back(r); }, most);
        m.read();
        return m;
    }
    std::string file() const {
        // Binary mode keeps the CRLF line ends, so the exact comparison sees them.
        std::ifstream in(settings / SongMemory::kFileName, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Index 1 as melody and index 2 as off, a transpose of -3 and a third value of 80.
const SongChoices kFluteTune{{{1, ChosenRole::Melody}, {2, ChosenRole::Off}}, -3, 80};

TEST(SongMemory, ChoicesSurviveARestartByPathAndSize) {
    MemoryFolder folder;
    {
        // The inner block ends this memory before the file is compared and a second memory reads
        // it.
        SongMemory memory = folder.memory();
        EXPECT_FALSE(memory.recall("/music/serenade.mid", 1200));
        EXPECT_TRUE(memory.remember("/music/serenade.mid", 1200, kFluteTune));
        EXPECT_TRUE(memory.remember("/music/odd\tname.mid", 77, SongChoices{{}, 2, 100}));
        EXPECT_TRUE(memory.remember("/music/plain.mid", 5, SongChoices{}));  // nothing to keep
    }
    // The file has a "0000" header and four "0" lines, then one line per song: size, transpose,
    // third value, the roles or "-", and the path. The path comes last, so the tab inside it
    // survives. The song with empty choices wrote no line.
    EXPECT_EQ(folder.file(),
              "0000\r\n0\r\n0\r\n0\r\n0\r\n"
              "1200\t-3\t80\t1=melody,2=off\t/music/serenade.mid\r\n"
              "77\t2\t100\t-\t/music/odd\tname.mid\r\n");
    SongMemory again = folder.memory();
    EXPECT_EQ(again.recall("/music/serenade.mid", 1200), kFluteTune);
    EXPECT_EQ(again.recall("/music/odd\tname.mid", 77), (SongChoices{{}, 2, 100}));
    // A song is found by path and size together, so the same path with another size misses.
    EXPECT_FALSE(again.recall("/music/serenade.mid", 1201));  // another file of that name
    EXPECT_FALSE(again.recall("/music/plain.mid", 5));
    // Back to nothing chosen: forgotten.
    EXPECT_TRUE(again.remember("/music/serenade.mid", 1200, SongChoices{}));
    EXPECT_FALSE(folder.memory().recall("/music/serenade.mid", 1200));
    // A clean round trip raises no report.
    EXPECT_TRUE(folder.reports.empty());
}

TEST(SongMemory, TheSongUsedLongestAgoGoesFirst) {
    MemoryFolder folder;
    // Three songs at most.
    SongMemory memory = folder.memory(3);
    for (const char* song : {"/a.mid", "/b.mid", "/c.mid"})
        memory.remember(song, 1, SongChoices{{}, 1, 100});
    memory.remember("/a.mid", 1, SongChoices{{}, 2, 100});  // used again: now the latest
    // A fourth song pushes out /b.mid, now the one used longest ago, since /a.mid was just used
    // again.
    memory.remember("/d.mid", 1, SongChoices{{}, 3, 100});
    SongMemory again = folder.memory(3);
    EXPECT_EQ(again.size(), 3u);
    EXPECT_FALSE(again.recall("/b.mid", 1));
    EXPECT_EQ(again.recall("/a.mid", 1)->transpose, 2);
    EXPECT_TRUE(again.recall("/c.mid", 1));
    EXPECT_TRUE(again.recall("/d.mid", 1));
}

TEST(SongMemory, ADamagedFileLosesOnlyItsDamagedLines) {
    MemoryFolder folder;
    {
        std::ofstream out(folder.settings / SongMemory::kFileName, std::ios::binary);
        // Seven lines are damaged: a size that is not a number, transpose 13, a third value of
        // 300, an unknown role name, a line without a path, a 5000-character line and a path
        // holding a NUL byte. The last line ends in a bare LF and is still read.
        out << "0000\r\n0\r\n0\r\n0\r\n0\r\n"
            << "10\t1\t100\t-\t/good.mid\r\n"
            << "x\t1\t100\t-\t/bad-size.mid\r\n"
            << "10\t13\t100\t-\t/too-high.mid\r\n"
            << "10\t0\t300\t-\t/too-fast.mid\r\n"
            << "10\t0\t100\t1=lead\t/bad-role.mid\r\n"
            << "10\t0\t100\t-\r\n"
            << std::string(5000, 'z') << "\r\n"
            << std::string("10\t0\t90\t-\t/nul\0.mid", 19) << "\r\n"
            << "11\t-2\t50\t0=bass,1=other\t/good too.mid\n";
    }
    SongMemory memory = folder.memory();
    EXPECT_EQ(memory.recall("/good.mid", 10)->transpose, 1);
    EXPECT_EQ(memory.recall("/good too.mid", 11),
              (SongChoices{{{0, ChosenRole::Bass}, {1, ChosenRole::Other}}, -2, 50}));
    EXPECT_FALSE(memory.recall("/too-high.mid", 10));
    // All damaged lines give a single report that carries their count.
    ASSERT_EQ(folder.reports.size(), 1u);
    EXPECT_NE(folder.reports[0].find("7 damaged line(s)"), std::string::npos) << folder.reports[0];

    // A file of a later version is told of and not overwritten by what this one knows.
    {
        std::ofstream out(folder.settings / SongMemory::kFileName, std::ios::binary);
        // A header of "0001" instead of "0000".
        out << "0001\r\n0\r\n0\r\n0\r\n0\r\n10\t1\t100\t-\t/good.mid\r\n";
    }
    folder.reports.clear();
    SongMemory later = folder.memory();
    // Nothing is recalled from the newer file.
    EXPECT_FALSE(later.recall("/good.mid", 10));
    EXPECT_FALSE(folder.reports.empty());
}

TEST(SongMemory, RoleChoicesReadBackAsWritten) {
    // Roles are written as index=name pairs joined by commas, with the names in lower case.
    EXPECT_EQ(roleChoicesText(kFluteTune.roles), "1=melody,2=off");
    EXPECT_EQ(parseRoleChoices("1=melody,2=off"), kFluteTune.roles);
    EXPECT_EQ(parseRoleChoices(""), RoleChoices{});
    // Any malformed part makes the whole parse fail, while an empty string gives empty choices.
    for (const char* wrong : {"1=melody,", "=bass", "-1=bass", "1=Melody", "1", "a=off"})
        EXPECT_FALSE(parseRoleChoices(wrong)) << wrong;
}

}  // namespace
}  // namespace qz
