// SPDX-License-Identifier: GPL-3.0-or-later
// The real qazmir under a real X server, playing through PulseAudio's null sink: what a user who
// opens a file from the file manager hears and does.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "e2e/child_process.h"
#include "support/temp_folder.h"
#include "support/test_servers.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMprisName = "org.mpris.MediaPlayer2.qazmir";

constexpr int kRate = 22050;

/// The recording's samples from `first` to `last` (in samples), as far as it has them.
std::vector<std::int16_t> samplesOf(const ChildProcess& recorder, std::size_t first,
                                    std::size_t last) {
    const std::string bytes = recorder.output();
    std::vector<std::int16_t> samples;
    for (std::size_t i = first; i < last && 2 * i + 1 < bytes.size(); ++i) {
        std::int16_t s;
        std::memcpy(&s, bytes.data() + 2 * i, 2);
        samples.push_back(s);
    }
    return samples;
}

std::size_t samplesSoFar(const ChildProcess& recorder) {
    return recorder.outputSize() / 2;
}

/// Where the recording first falls quiet (every sample under 100) for `length` samples on end,
/// looking from `from` on and waiting for the recording to come: none when the quiet has not
/// begun by `from + within`.
std::optional<std::size_t> quietFrom(const ChildProcess& recorder, std::size_t from,
                                     std::size_t length, std::size_t within) {
    std::size_t scanned = from;
    std::size_t quietSince = from;
    std::optional<std::size_t> found;
    waitUntil(
        [&] {
            for (const std::int16_t s : samplesOf(recorder, scanned, samplesSoFar(recorder))) {
                ++scanned;
                if (std::abs(int{s}) >= 100)
                    quietSince = scanned;
                if (scanned - quietSince >= length) {
                    found = quietSince;
                    return true;
                }
            }
            return quietSince > from + within;
        },
        60s);
    if (found && *found > from + within)
        return std::nullopt;
    return found;
}

/// The player's MPRIS PlaybackStatus as the bus answers it ("Playing", "Stopped"); whatever came
/// back otherwise.
std::string playbackStatus(const std::string& bus) {
    return busAnswer(bus, {std::string("--dest=") + kMprisName, "/org/mpris/MediaPlayer2",
                           "org.freedesktop.DBus.Properties.Get",
                           "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus"});
}

/// Waits until the player reports `status` over the bus, for up to 20 s; whether it did.
bool waitForStatus(const std::string& bus, const std::string& status) {
    return waitUntil(
        [&] { return playbackStatus(bus).find("\"" + status + "\"") != std::string::npos; });
}

class PlayerEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        servers = testServerSettings();
        if (const auto why =
                whyServersMissing(servers, {"QZ_X_UNAVAILABLE", "QZ_PULSE_UNAVAILABLE"}))
            GTEST_SKIP() << *why;
        if (!servers.contains("QZ_BUS_UNAVAILABLE")) {
            ASSERT_TRUE(waitForBusNameFree(servers["DBUS_SESSION_BUS_ADDRESS"], kMprisName))
                << "a music box of an earlier test still holds its name on the test bus";
        }
        fs::create_directories(root / "prefix" / "bin");
        fs::create_directories(root / "working");
        // From a "bin" folder the program counts as installed and keeps its settings in the config
        // folder.
        program = root / "prefix" / "bin" / "qazmir";
        fs::copy_file(QZ_QAZMIR, program);
    }

    /// Clicks at a point of the main window, in its own coordinates.
    void click(const std::string& window, int x, int y) {
        int status = -1;
        runCommand({"xdotool", "mousemove", "--window", window, std::to_string(x),
                    std::to_string(y), "click", "1"},
                   {{"DISPLAY", servers["DISPLAY"]}}, &status);
        ASSERT_EQ(status, 0);
    }

    // A folder of the test's own: another run of the suite may be under way beside it.
    const TempFolder temp;
    const fs::path root = fs::path(temp.path()).parent_path();
    fs::path program;
    std::map<std::string, std::string> servers;
};

TEST_F(PlayerEndToEnd, AFileOnTheCommandLineSoundsStopSilencesItAndEndEndsTheProgram) {
    ChildProcess recorder({"parec", "-d", servers["QZ_PULSE_SINK"] + ".monitor", "--raw",
                           "--format=s16le", "--channels=1", "--rate=" + std::to_string(kRate)},
                          {{"PULSE_SERVER", servers["PULSE_SERVER"]}});
    const auto recorderStarted = std::chrono::steady_clock::now();
    ChildProcess player({program.string(), QZ_CORPUS_DIR "/mma-twinkle.mid"},
                        {{"DISPLAY", servers["DISPLAY"]},
                         {"PULSE_SERVER", servers["PULSE_SERVER"]},
                         {"XDG_CONFIG_HOME", (root / "config").string()},
                         {"DBUS_SESSION_BUS_ADDRESS", servers["DBUS_SESSION_BUS_ADDRESS"]}},
                        (root / "working").string());

    // The song sounds at once.
    std::size_t heard = 0;
    waitUntil([&] {
        const auto samples = samplesOf(recorder, 0, samplesSoFar(recorder));
        const auto loud = std::find_if(samples.begin(), samples.end(),
                                       [](std::int16_t s) { return std::abs(s) > 1000; });
        heard = static_cast<std::size_t>(loud - samples.begin());
        return loud != samples.end();
    });
    ASSERT_GT(heard, 0u) << "no sound reached the sink";

    const std::string id = findVisibleWindow(servers["DISPLAY"], "^Qazmir$");
    ASSERT_FALSE(id.empty()) << "the main window is not on the screen";

    // Stop: the middle of its button (89, 208, 57 x 30). The silence is measured from when the
    // player says it has stopped (over the bus, when there is one); the synthesizer's reverb may
    // ring on a moment after the notes are cut.
    click(id, 117, 223);
    if (!servers.contains("QZ_BUS_UNAVAILABLE")) {
        ASSERT_TRUE(waitForStatus(servers["DBUS_SESSION_BUS_ADDRESS"], "Stopped"))
            << playbackStatus(servers["DBUS_SESSION_BUS_ADDRESS"]);
    }
    // On a busy machine the recorder may lag behind the sound server, so what it has written so
    // far can end seconds before the stop; the time since it started is never short of the
    // stop's place in the recording.
    const std::size_t clickedAt = static_cast<std::size_t>(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recorderStarted).count() *
        kRate);
    // Stopped, the box falls silent for good: two quiet seconds, which the song, note after
    // note, never has while it plays. What was rendered just before the stop may reach the sink
    // seconds late on a busy machine, so the quiet may begin up to ten seconds after the stop.
    EXPECT_TRUE(quietFrom(recorder, clickedAt, 2 * kRate, 10 * kRate))
        << "still sounding after Stop";

    // End: the middle of its button (93, 256, 53 x 25).
    click(id, 119, 268);
    EXPECT_EQ(player.wait(20s), std::optional<int>(0));
    EXPECT_TRUE(fs::exists(root / "config" / "qazmir" / "qzplr.prf"));
    EXPECT_TRUE(fs::exists(root / "config" / "qazmir" / "device.prf"));
}

TEST_F(PlayerEndToEnd, ASignalEndsTheProgramAsEndDoes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path config = root / ("config-" + std::to_string(signal));
        ChildProcess player({program.string(), QZ_CORPUS_DIR "/mma-twinkle.mid"},
                            {{"DISPLAY", servers["DISPLAY"]},
                             {"PULSE_SERVER", servers["PULSE_SERVER"]},
                             {"XDG_CONFIG_HOME", config.string()},
                             {"DBUS_SESSION_BUS_ADDRESS", servers["DBUS_SESSION_BUS_ADDRESS"]}},
                            (root / "working").string());
        const std::string id = findVisibleWindow(servers["DISPLAY"], "^Qazmir$");
        ASSERT_FALSE(id.empty()) << "the main window is not on the screen";
        // The user has moved the box: the place must outlive the session's end.
        int status = -1;
        runCommand({"xdotool", "windowmove", "--sync", id, "321", "234"},
                   {{"DISPLAY", servers["DISPLAY"]}}, &status);
        ASSERT_EQ(status, 0);
        // The box hears of the move from the X server in the same stream as the clicks that
        // follow: once their Stop and Play are told over the bus, the move has been taken in, and
        // the signal still comes while the box plays.
        if (!servers.contains("QZ_BUS_UNAVAILABLE")) {
            const std::string bus = servers["DBUS_SESSION_BUS_ADDRESS"];
            click(id, 117, 223);  // Stop
            ASSERT_TRUE(waitForStatus(bus, "Stopped")) << playbackStatus(bus);
            click(id, 120, 127);  // Play
            ASSERT_TRUE(waitForStatus(bus, "Playing")) << playbackStatus(bus);
        }

        player.signal(signal);
        EXPECT_EQ(player.wait(20s), std::optional<int>(0));
        std::ifstream saved(config / "qazmir" / "qzplr.prf", std::ios::binary);
        const std::string lines{std::istreambuf_iterator<char>(saved), {}};
        EXPECT_EQ(lines.rfind("0000\r\n234\r\n321\r\n", 0), 0u) << lines;
        EXPECT_TRUE(fs::exists(config / "qazmir" / "device.prf"));
    }
}

TEST_F(PlayerEndToEnd, ASecondStartHandsItsFileToTheFirstAndEnds) {
    if (servers.contains("QZ_BUS_UNAVAILABLE"))
        GTEST_SKIP() << servers["QZ_BUS_UNAVAILABLE"];
    const std::string bus = servers["DBUS_SESSION_BUS_ADDRESS"];
    const std::map<std::string, std::string> env = {{"DISPLAY", servers["DISPLAY"]},
                                                    {"PULSE_SERVER", servers["PULSE_SERVER"]},
                                                    {"XDG_CONFIG_HOME", (root / "config").string()},
                                                    {"DBUS_SESSION_BUS_ADDRESS", bus}};
    ChildProcess first({program.string()}, env, (root / "working").string());
    const bool onTheBus = waitUntil([&] { return !busNameOwner(bus, kMprisName).empty(); });
    ASSERT_TRUE(onTheBus) << "the first qazmir never took its name on the bus";

    ChildProcess second({program.string(), QZ_CORPUS_DIR "/mma-twinkle.mid"}, env,
                        (root / "working").string());
    EXPECT_EQ(second.wait(20s), std::optional<int>(0));
    // The first one plays the handed file once it has loaded and set it up.
    EXPECT_TRUE(waitForStatus(bus, "Playing")) << playbackStatus(bus);

    // Without files a second start only raises the first one's window.
    ChildProcess third({program.string()}, env, (root / "working").string());
    EXPECT_EQ(third.wait(20s), std::optional<int>(0));
    EXPECT_NE(playbackStatus(bus).find("\"Playing\""), std::string::npos);

    busAnswer(bus, {std::string("--dest=") + kMprisName, "/org/mpris/MediaPlayer2",
                    "org.mpris.MediaPlayer2.Quit"});
    EXPECT_EQ(first.wait(20s), std::optional<int>(0));
}

}  // namespace
}  // namespace qz::test
