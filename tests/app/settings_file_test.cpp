// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings_file.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Each instance makes a fresh temporary root with a working and a settings subfolder. The member
// order matters: root must exist before the two paths are built from it, and place before Owner
// uses them.
struct Folders {
    Folders() {
        fs::create_directories(working);
        fs::create_directories(settings);
    }
    void put(const fs::path& dir, const std::string& name, const std::string& bytes) const {
        // Binary mode writes the bytes as given, so the CR, LF and lone-CR cases reach the reader
        // unchanged.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    test::TempFolder root;
    fs::path working = fs::path(root.path()) / "working";
    fs::path settings = fs::path(root.path()) / "settings";
    SettingsPlace place{working, settings};
};

/// An owner with two numbers and a text after the geometry: what it took from its file, and what
/// it heard.
struct Owner {
    explicit Owner(const SettingsPlace& place) : file(place, "owner.prf", kIllegalVersionMessage) {}

    SettingsRead read() {
        return file.read(
            [&](const SettingsLines& lines) {
                geometry.top = lines.number(1);
                geometry.left = lines.number(2);
                value = lines.number(5);
                folder = lines.text(6);
            },
            [&](const std::string& text) { reports.push_back(text); });
    }
    // The header is the version and four geometry numbers, as the expected file in the first test
    // shows. The folder goes through settingsText, so a text that could not be read back is
    // written empty.
    std::vector<std::string> lines() const {
        std::vector<std::string> all = settingsHeader(geometry);
        all.push_back(std::to_string(value));
        all.push_back(settingsText(folder));
        return all;
    }
    bool write() {
        return file.write(lines(), [&](const std::string& text) { reports.push_back(text); });
    }

    SettingsFile file;
    WindowGeometry geometry;
    // These defaults tell an untouched field apart from one the read set.
    std::int32_t value = -7;
    std::string folder = "unchanged";
    std::vector<std::string> reports;
};

TEST(SettingsFile, WrittenFileReadsBackWithCrLfLines) {
    Folders folders;
    Owner writer(folders.place);
    writer.geometry = {10, 20, 30, 40};
    writer.value = -5;
    writer.folder = "/home/me/music box";
    EXPECT_TRUE(writer.write());
    // Here "0000" is the version, followed by top, left and the other two geometry numbers, then
    // value and folder, each ended by CR LF.
    EXPECT_EQ(folders.read(folders.settings / "owner.prf"),
              "0000\r\n10\r\n20\r\n30\r\n40\r\n-5\r\n/home/me/music box\r\n");

    Owner owner(folders.place);
    EXPECT_EQ(owner.read(), SettingsRead::Applied);
    EXPECT_EQ(owner.geometry.top, 10);
    EXPECT_EQ(owner.geometry.left, 20);
    EXPECT_EQ(owner.value, -5);
    EXPECT_EQ(owner.folder, "/home/me/music box");
    EXPECT_TRUE(owner.reports.empty());
}

TEST(SettingsFile, TheWorkingDirectoryWinsOverTheSettingsFolder) {
    Folders folders;
    // Both folders hold a file, and the working one is read. Once it is removed, the same owner
    // reads the settings copy.
    folders.put(folders.settings, "owner.prf", "0000\n1\n1\n0\n0\n1\nsettings\n");
    folders.put(folders.working, "owner.prf", "0000\n2\n2\n0\n0\n2\nworking\n");
    Owner owner(folders.place);
    owner.read();
    EXPECT_EQ(owner.folder, "working");
    fs::remove(folders.working / "owner.prf");
    owner.read();
    EXPECT_EQ(owner.folder, "settings");
}

TEST(SettingsFile, DamagedFilesApplyWhatCameBeforeTheBadLineAndSayWhy) {
    struct Case {
        const char* what;
        std::string bytes;
        SettingsRead read;
        std::int32_t top;
        std::int32_t value;
        std::string report;  // a part of the one message expected; empty for none
    };
    // The length is given explicitly because the bytes contain zeros, which would otherwise end
    // the string early.
    const std::string binary(
        "\x7F"
        "ELF\x02\x01\x01\0\0\0\x9c\xff\r\n\x01\x02",
        16);
    // An absent file is Missing, but an empty one is Damaged. Version 1 is refused while 0 and -1
    // are accepted, and LF and lone CR count as line ends. The over-long text keeps value 9
    // because that line came before it.
    const Case cases[] = {
        {"no file", "", SettingsRead::Missing, 0, -7, ""},
        {"empty file", "", SettingsRead::Damaged, 0, -7, "ends before line 1"},
        {"version 1", "1\r\n5\r\n6\r\n0\r\n0\r\n9\r\nx\r\n", SettingsRead::Damaged, 0, -7,
         kIllegalVersionMessage},
        {"version 0", "0\r\n5\r\n6\r\n0\r\n0\r\n9\r\nx\r\n", SettingsRead::Applied, 5, 9, ""},
        {"version -1 with LF", "-1\n5\n6\n0\n0\n9\nx\n", SettingsRead::Applied, 5, 9, ""},
        {"missing line 5", "0000\r\n5\r\n6\r\n0\r\n0\r\n", SettingsRead::Damaged, 5, -7,
         "owner.prf\" ends before line 6"},
        {"text in a number line", "0000\r\n5\r\n6\r\n0\r\n0\r\nabc\r\nx\r\n", SettingsRead::Damaged,
         5, -7, "line 6: \"abc\" is not a whole number"},
        {"number too large", "0000\r\n5\r\n6\r\n0\r\n0\r\n99999999999\r\nx\r\n",
         SettingsRead::Damaged, 5, -7, "is not a whole number"},
        {"text longer than any path", "0000\r\n5\r\n6\r\n0\r\n0\r\n9\r\n" + std::string(5000, 'a'),
         SettingsRead::Damaged, 5, 9, "line 7 is longer than 4096 characters"},
        {"binary garbage", binary, SettingsRead::Damaged, 0, -7, "line 1:"},
        {"lone CR line ends", "0000\r5\r6\r0\r0\r9\rx\r", SettingsRead::Applied, 5, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folders folders;
        // Only "no file" writes nothing; "empty file" writes zero bytes. This is what separates
        // Missing from Damaged.
        if (std::string(c.what) != "no file")
            folders.put(folders.working, "owner.prf", c.bytes);
        Owner owner(folders.place);
        EXPECT_EQ(owner.read(), c.read);
        EXPECT_EQ(owner.geometry.top, c.top);
        EXPECT_EQ(owner.value, c.value);
        if (c.report.empty()) {
            EXPECT_TRUE(owner.reports.empty());
        } else {
            ASSERT_EQ(owner.reports.size(), 1u);
            EXPECT_NE(owner.reports[0].find(c.report), std::string::npos) << owner.reports[0];
        }
    }
}

TEST(SettingsFile, DamagedSettingsFromTheStartFolderAreCopiedOnlyOnceChanged) {
    Folders folders;
    folders.put(folders.working, "owner.prf", "0000\r\n5\r\n6\r\n0\r\n0\r\n");
    Owner owner(folders.place);
    EXPECT_EQ(owner.read(), SettingsRead::Damaged);
    // With the current lines recorded as unchanged, a write does nothing and returns false, so
    // damage alone does not create a settings copy. A later change to value does.
    owner.file.setUnchanged(owner.lines());
    EXPECT_FALSE(owner.write());
    EXPECT_FALSE(fs::exists(folders.settings / "owner.prf"));
    owner.value = 3;
    EXPECT_TRUE(owner.write());
    EXPECT_TRUE(fs::exists(folders.settings / "owner.prf"));
    EXPECT_EQ(owner.reports.size(), 1u);  // the damage, told at reading

    // Read from the very file it is written to, it is mended in place.
    Owner again(folders.place);
    fs::remove(folders.working / "owner.prf");
    // Now the damaged file is the settings file itself. A write of unchanged lines still returns
    // true and rewrites it with a proper header.
    folders.put(folders.settings, "owner.prf", "1\r\n");
    EXPECT_EQ(again.read(), SettingsRead::Damaged);
    again.file.setUnchanged(again.lines());
    EXPECT_TRUE(again.write());
    EXPECT_TRUE(folders.read(folders.settings / "owner.prf").starts_with("0000\r\n"));
}

TEST(SettingsFile, AFailedWriteIsToldOnceWithItsCause) {
    Folders folders;
    // A file where the settings folder should be: it cannot be made, whoever runs the test.
    folders.put(folders.root.path(), "blocked", "");
    // A regular file sits where a directory is needed, so creating the settings folder fails with
    // "Not a directory". Two writes produce one report, which names the path and the cause.
    const SettingsPlace place(folders.working, fs::path(folders.root.path()) / "blocked" / "qz");
    Owner owner(place);
    EXPECT_FALSE(owner.write());
    EXPECT_FALSE(owner.write());
    ASSERT_EQ(owner.reports.size(), 1u);
    EXPECT_NE(owner.reports[0].find("blocked/qz/owner.prf"), std::string::npos) << owner.reports[0];
    EXPECT_NE(owner.reports[0].find("Not a directory"), std::string::npos) << owner.reports[0];
}

TEST(SettingsFile, ATextThatCouldNotBeReadBackIsNotKept) {
    EXPECT_EQ(settingsText("/music/a"), "/music/a");
    // A text that contains a line break, or is longer than kLongestSettingsText, comes back empty.
    // A text of exactly the limit is kept.
    EXPECT_EQ(settingsText("/music/a\nb"), "");
    EXPECT_EQ(settingsText(std::string(kLongestSettingsText, 'a')).size(), kLongestSettingsText);
    EXPECT_EQ(settingsText(std::string(kLongestSettingsText + 1, 'a')), "");
}

TEST(SettingsFile, AnInstalledProgramKeepsItsSettingsInTheConfigFolder) {
    Folders folders;
    const fs::path root = folders.root.path();
    // Setting XDG_CONFIG_HOME to the root lets its program folder be checked. The plain working
    // folder maps to itself, while a bin folder under a prefix and a folder that does not exist
    // map to the config folder. EXPECT does not stop the test, so unsetenv still runs.
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    EXPECT_EQ(SettingsPlace::settingsDirFor(folders.working), folders.working);
    fs::create_directories(root / "prefix" / "bin");
    EXPECT_EQ(SettingsPlace::settingsDirFor(root / "prefix" / "bin"), root / "qazmir");
    EXPECT_EQ(SettingsPlace::settingsDirFor(root / "not-there"), root / "qazmir");
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qz
