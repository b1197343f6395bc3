#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings_file.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

struct Folders {
    Folders() {
        fs::remove_all(root);
        fs::create_directories(working);
        fs::create_directories(settings);
    }
    ~Folders() { fs::remove_all(root); }
    void put(const fs::path& dir, const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    fs::path root = fs::temp_directory_path() / "qz-settings-test";
    fs::path working = root / "working";
    fs::path settings = root / "settings";
    SettingsPlace place{working, settings};
};

/// What an owner with two numbers and a text after the geometry took from a file, and what it
/// heard.
struct Owner {
    WindowGeometry geometry;
    std::int32_t value = -7;
    std::string folder = "unchanged";
    std::vector<std::string> reports;

    bool read(const SettingsPlace& place) {
        return readSettings(
            place, "owner.prf", kIllegalVersionMessage,
            [&](const SettingsLines& lines) {
                geometry.top = lines.number(1);
                geometry.left = lines.number(2);
                value = lines.number(5);
                folder = lines.text(6);
            },
            [&](const std::string& text) { reports.push_back(text); });
    }
};

TEST(SettingsFile, WrittenFileReadsBackWithCrLfLines) {
    Folders folders;
    std::vector<std::string> lines = settingsHeader({10, 20, 30, 40});
    lines.push_back("-5");
    lines.push_back("/home/me/music box");
    folders.place.write("owner.prf", lines);
    std::ifstream in(folders.settings / "owner.prf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, "0000\r\n10\r\n20\r\n30\r\n40\r\n-5\r\n/home/me/music box\r\n");

    Owner owner;
    EXPECT_TRUE(owner.read(folders.place));
    EXPECT_EQ(owner.geometry.top, 10);
    EXPECT_EQ(owner.geometry.left, 20);
    EXPECT_EQ(owner.value, -5);
    EXPECT_EQ(owner.folder, "/home/me/music box");
    EXPECT_TRUE(owner.reports.empty());
}

TEST(SettingsFile, TheWorkingDirectoryWinsOverTheSettingsFolder) {
    Folders folders;
    folders.put(folders.settings, "owner.prf", "0000\n1\n1\n0\n0\n1\nsettings\n");
    folders.put(folders.working, "owner.prf", "0000\n2\n2\n0\n0\n2\nworking\n");
    Owner owner;
    owner.read(folders.place);
    EXPECT_EQ(owner.folder, "working");
    fs::remove(folders.working / "owner.prf");
    owner.read(folders.place);
    EXPECT_EQ(owner.folder, "settings");
}

TEST(SettingsFile, DamagedFilesApplyWhatCameBeforeTheBadLineAndSayWhy) {
    struct Case {
        const char* what;
        std::string bytes;
        bool applied;
        std::int32_t top;
        std::int32_t value;
        std::string report;  // a part of the one message expected; empty for none
    };
    const std::string binary(
        "\x7F"
        "ELF\x02\x01\x01\0\0\0\x9c\xff\r\n\x01\x02",
        16);
    const Case cases[] = {
        {"no file", "", false, 0, -7, ""},
        {"empty file", "", false, 0, -7, "ends before line 1"},
        {"version 1", "1\r\n5\r\n6\r\n0\r\n0\r\n9\r\nx\r\n", false, 0, -7, kIllegalVersionMessage},
        {"version 0", "0\r\n5\r\n6\r\n0\r\n0\r\n9\r\nx\r\n", true, 5, 9, ""},
        {"version -1 with LF", "-1\n5\n6\n0\n0\n9\nx\n", true, 5, 9, ""},
        {"missing line 5", "0000\r\n5\r\n6\r\n0\r\n0\r\n", false, 5, -7, "ends before line 6"},
        {"text in a number line", "0000\r\n5\r\n6\r\n0\r\n0\r\nabc\r\nx\r\n", false, 5, -7,
         "line 6: \"abc\" is not a whole number"},
        {"number too large", "0000\r\n5\r\n6\r\n0\r\n0\r\n99999999999\r\nx\r\n", false, 5, -7,
         "is not a whole number"},
        {"binary garbage", binary, false, 0, -7, "line 1:"},
        {"lone CR line ends", "0000\r5\r6\r0\r0\r9\rx\r", true, 5, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folders folders;
        if (std::string(c.what) != "no file")
            folders.put(folders.working, "owner.prf", c.bytes);
        Owner owner;
        EXPECT_EQ(owner.read(folders.place), c.applied);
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

TEST(SettingsFile, ATextWithALineBreakIsNotKept) {
    EXPECT_EQ(settingsText("/music/a"), "/music/a");
    EXPECT_EQ(settingsText("/music/a\nb"), "");
}

TEST(SettingsFile, AnInstalledProgramKeepsItsSettingsInTheConfigFolder) {
    Folders folders;
    setenv("XDG_CONFIG_HOME", folders.root.c_str(), 1);
    EXPECT_EQ(SettingsPlace::settingsDirFor(folders.working), folders.working);
    fs::create_directories(folders.root / "prefix" / "bin");
    EXPECT_EQ(SettingsPlace::settingsDirFor(folders.root / "prefix" / "bin"),
              folders.root / "qazmir");
    EXPECT_EQ(SettingsPlace::settingsDirFor(folders.root / "not-there"), folders.root / "qazmir");
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qz
