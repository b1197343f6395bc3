// SPDX-License-Identifier: GPL-3.0-or-later
// Starting qazmir while one runs, with the real programs on the test servers' X server and session
// bus: the running music box comes to the front, and one that is ending never takes a file away
// from the start that gives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/child_process.h"
#include "support/test_servers.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kName = "org.mpris.MediaPlayer2.qazmir";

class HandOver : public ::testing::Test {
  protected:
    void SetUp() override {
        servers = testServerSettings();
        if (const auto why = whyServersMissing(
                servers, {"QZ_X_UNAVAILABLE", "QZ_PULSE_UNAVAILABLE", "QZ_BUS_UNAVAILABLE"}))
            GTEST_SKIP() << *why;
        ASSERT_TRUE(waitForBusNameFree(servers["DBUS_SESSION_BUS_ADDRESS"], kName))
            << "a music box of an earlier test still holds its name on the test bus";
        std::string pattern = (fs::temp_directory_path() / "qz-handover-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "prefix" / "bin");
        fs::create_directories(root / "working");
        // From a "bin" folder the program counts as installed and keeps its settings in the config
        // folder, which is the test's own.
        program = root / "prefix" / "bin" / "qazmir";
        fs::copy_file(QZ_QAZMIR, program);
        env = {{"DISPLAY", servers["DISPLAY"]},
               {"PULSE_SERVER", servers["PULSE_SERVER"]},
               {"XDG_CONFIG_HOME", (root / "config").string()},
               {"DBUS_SESSION_BUS_ADDRESS", servers["DBUS_SESSION_BUS_ADDRESS"]}};
    }
    void TearDown() override {
        if (!root.empty())
            fs::remove_all(root);
    }

    std::unique_ptr<ChildProcess> qazmir(const std::vector<std::string>& files = {}) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), files.begin(), files.end());
        return std::make_unique<ChildProcess>(argv, env, (root / "working").string());
    }

    std::string bus(std::vector<std::string> arguments, int* status = nullptr) {
        return busAnswer(env["DBUS_SESSION_BUS_ADDRESS"], std::move(arguments), status);
    }

    /// The unique name that holds the music box's name now; empty when nobody does.
    std::string nameOwner() { return busNameOwner(env["DBUS_SESSION_BUS_ADDRESS"], kName); }

    std::string playbackStatus() {
        return bus({std::string("--dest=") + kName, "/org/mpris/MediaPlayer2",
                    "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                    "string:PlaybackStatus"});
    }

    void quit(const std::string& dest) {
        bus({"--dest=" + dest, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"});
    }

    fs::path root;
    fs::path program;
    std::map<std::string, std::string> servers;
    std::map<std::string, std::string> env;
};

TEST_F(HandOver, AStartWhileTheFirstEndsPlaysItsFileItself) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto first = qazmir();
        ASSERT_TRUE(waitUntil([&] { return !nameOwner().empty(); }))
            << "the first qazmir never took its name on the bus";
        const std::string firstOwner = nameOwner();

        // End, as the desktop's media controls end it: the name goes at once, and a file that
        // still reaches the ending music box is refused, never taken.
        quit(firstOwner);
        int status = -1;
        bus({"--dest=" + firstOwner, "/org/qazmir/Qazmir", "org.qazmir.Qazmir.Open",
             "array:string:" QZ_CORPUS_DIR "/mma-twinkle.mid"},
            &status);
        EXPECT_NE(status, 0) << "the ending music box took a file";
        EXPECT_NE(nameOwner(), firstOwner);

        // A start in that moment plays its file itself.
        const auto second = qazmir({QZ_CORPUS_DIR "/mma-twinkle.mid"});
        EXPECT_EQ(first->wait(20s), std::optional<int>(0));
        ASSERT_TRUE(waitUntil([&] {
            return !nameOwner().empty() && nameOwner() != firstOwner &&
                   playbackStatus().find("\"Playing\"") != std::string::npos;
        })) << "the second start does not play its file";
        EXPECT_EQ(second->wait(0ms), std::nullopt);
        quit(kName);
        EXPECT_EQ(second->wait(20s), std::optional<int>(0));
        // The next round's first start must not find this one's name still on the bus.
        ASSERT_TRUE(waitForBusNameFree(env["DBUS_SESSION_BUS_ADDRESS"], kName));
    }
}

/// X's top-level windows, one line each, the top-most first, as `xwininfo` lists them.
std::vector<std::string> stackingOrder(const std::string& display) {
    std::istringstream lines(
        runCommand({"xwininfo", "-root", "-children"}, {{"DISPLAY", display}}));
    std::vector<std::string> windows;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("0x") != std::string::npos && line.find("\": (") != std::string::npos)
            windows.push_back(line);
    }
    return windows;
}

TEST_F(HandOver, ASecondStartBringsTheRunningBoxToTheFront) {
    const auto first = qazmir();
    ASSERT_TRUE(waitUntil([&] { return !nameOwner().empty(); }));
    // The music box is the window of its size; another window then comes over it.
    const std::string display = servers["DISPLAY"];
    ChildProcess cover({"xmessage", "-geometry", "600x600+0+0", "over the box"},
                       {{"DISPLAY", display}});
    const auto indexOf = [&](const std::vector<std::string>& windows, const std::string& what) {
        return std::find_if(
                   windows.begin(), windows.end(),
                   [&](const std::string& line) { return line.find(what) != std::string::npos; }) -
               windows.begin();
    };
    const auto boxOnTop = [&] {
        const auto windows = stackingOrder(display);
        const auto box = indexOf(windows, "\"Qazmir\": (\"qazmir\" \"Qazmir\")  273x405");
        const auto over = indexOf(windows, "\"xmessage\"");
        const auto none = static_cast<std::ptrdiff_t>(windows.size());
        return box < none && over < none ? std::optional<bool>(box < over) : std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return boxOnTop() == false; })) << "nothing came over the box";

    // A start with a file, as from the file manager.
    const auto second = qazmir({QZ_CORPUS_DIR "/mma-twinkle.mid"});
    EXPECT_EQ(second->wait(20s), std::optional<int>(0));
    EXPECT_TRUE(waitUntil([&] { return boxOnTop() == true; })) << "the box stays behind";

    quit(kName);
    EXPECT_EQ(first->wait(20s), std::optional<int>(0));
}

}  // namespace
}  // namespace qz::test
