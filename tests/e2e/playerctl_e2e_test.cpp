// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's media controls as a user drives them: the real playerctl against the running
// qazmir on the test servers' session bus, playing through PulseAudio's null sink.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "support/test_servers.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class PlayerctlEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        servers = testServerSettings();
        if (const auto why = whyServersMissing(
                servers, {"QZ_X_UNAVAILABLE", "QZ_PULSE_UNAVAILABLE", "QZ_BUS_UNAVAILABLE"}))
            GTEST_SKIP() << *why;
        ASSERT_TRUE(waitForBusNameFree(servers["DBUS_SESSION_BUS_ADDRESS"],
                                       "org.mpris.MediaPlayer2.qazmir"))
            << "a music box of an earlier test still holds its name on the test bus";
        int found = -1;
        runCommand({"playerctl", "--version"}, {}, &found);
        ASSERT_EQ(found, 0) << "playerctl is missing: scripts/install-deps installs it";
        std::string pattern = (fs::temp_directory_path() / "qz-playerctl-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "prefix" / "bin");
        fs::create_directories(root / "working");
        // A name that a URL must encode: a blank, a hash and a letter beyond ASCII.
        song = root / "My Songs" / "twinkle #1 \xC3\xA9.mid";
        fs::create_directories(song.parent_path());
        // From a "bin" folder the program counts as installed and keeps its settings in the config
        // folder.
        fs::copy_file(QZ_QAZMIR, root / "prefix" / "bin" / "qazmir");
        fs::copy_file(QZ_CORPUS_DIR "/mma-twinkle.mid", song);
        env = {{"DISPLAY", servers["DISPLAY"]},
               {"PULSE_SERVER", servers["PULSE_SERVER"]},
               {"XDG_CONFIG_HOME", (root / "config").string()},
               {"DBUS_SESSION_BUS_ADDRESS", servers["DBUS_SESSION_BUS_ADDRESS"]}};
    }
    void TearDown() override {
        if (!root.empty())
            fs::remove_all(root);
    }

    /// What `playerctl --player=qazmir ARGS...` prints; its exit status goes to `status`.
    std::string playerctl(std::vector<std::string> arguments, int* status = nullptr) {
        arguments.insert(arguments.begin(), {"playerctl", "--player=qazmir"});
        int exit = -1;
        std::string out = trimmed(runCommand(arguments, env, &exit));
        if (status != nullptr)
            *status = exit;
        return out;
    }

    /// Waits until playerctl reads `wanted` as the metadata's `key`; the last answer. Loaded
    /// heavily, playerctl's look-up of the players on the bus can miss the one that is there for
    /// a moment ("No players found"), so one empty answer proves nothing.
    std::string waitForMetadata(const std::string& key, const std::string& wanted) {
        std::string now;
        waitUntil([&] { return (now = playerctl({"metadata", key})) == wanted; }, 10s, 50ms);
        return now;
    }

    /// Waits until playerctl reports `wanted` as the player's status; the last answer.
    std::string waitForStatus(const std::string& wanted) {
        std::string now;
        waitUntil([&] { return (now = playerctl({"status"})) == wanted; }, 10s, 50ms);
        return now;
    }

    /// Whether the player's synthesizer has an audio stream on the sound server, as pactl lists
    /// it (the box's sound effects have streams of their own).
    bool hasSynthStream(int pid) {
        const std::string streams = runCommand({"pactl", "list", "sink-inputs"},
                                               {{"PULSE_SERVER", servers["PULSE_SERVER"]}});
        const std::string ours = "application.process.id = \"" + std::to_string(pid) + "\"";
        std::size_t start = streams.find("Sink Input #");
        while (start != std::string::npos) {
            const std::size_t end = streams.find("Sink Input #", start + 1);
            const std::string stream = streams.substr(start, end - start);
            if (stream.find(ours) != std::string::npos &&
                stream.find("media.name = \"FluidSynth output\"") != std::string::npos) {
                return true;
            }
            start = end;
        }
        return false;
    }

    /// Waits up to twenty seconds for the synthesizer's stream to be there or gone; whether it
    /// came to be so.
    bool waitForSynthStream(int pid, bool there) {
        return waitUntil([&] { return hasSynthStream(pid) == there; }, 20s, 50ms);
    }

    std::map<std::string, std::string> servers;
    std::map<std::string, std::string> env;
    fs::path root;
    fs::path song;
};

TEST_F(PlayerctlEndToEnd, MediaControlsPlayStopResumeTellTheSongAndSetTheVolume) {
    ChildProcess player({(root / "prefix" / "bin" / "qazmir").string(), song.string()}, env,
                        (root / "working").string());
    ASSERT_EQ(waitForStatus("Playing"), "Playing");
    EXPECT_TRUE(waitForSynthStream(player.pid(), true)) << "the song plays without a stream";

    const std::string url =
        "file://" + (root / "My%20Songs").string() + "/twinkle%20%231%20%C3%A9.mid";
    EXPECT_EQ(waitForMetadata("xesam:url", url), url);
    EXPECT_EQ(waitForMetadata("xesam:title", "twinkle"), "twinkle");

    // A music box stops rather than pauses; the answer comes once it has stopped.
    int status = -1;
    playerctl({"play-pause"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(playerctl({"status"}), "Stopped");
    playerctl({"play-pause"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(playerctl({"status"}), "Playing");
    playerctl({"pause"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(playerctl({"status"}), "Stopped");
    playerctl({"play"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(playerctl({"status"}), "Playing");
    playerctl({"stop"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(playerctl({"status"}), "Stopped");
    EXPECT_EQ(waitForMetadata("xesam:title", "twinkle"), "twinkle");

    // Stopped, the box leaves the sound server a few seconds later.
    EXPECT_TRUE(waitForSynthStream(player.pid(), false)) << "the stopped player kept its stream";

    playerctl({"volume", "0.4"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(playerctl({"volume"}), "0.400000");

    runCommand({"dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.qazmir",
                "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"},
               env);
    EXPECT_EQ(player.wait(20s), std::optional<int>(0));
    const std::vector<std::string> box = linesOf(root / "config" / "qazmir" / "box.prf");
    ASSERT_EQ(box.size(), 7u);
    EXPECT_EQ(box[5], "Cylinder");
    EXPECT_EQ(box[6], "40");
}

}  // namespace
}  // namespace qz::test
