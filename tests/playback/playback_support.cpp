// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "support/test_servers.h"

namespace qz::test {

// Splits on whitespace and parses each word as hex, so "90 3C 64" gives 0x90, 0x3C, 0x64. A word
// that is not hex makes stoul throw.
std::vector<std::uint8_t> bytes(const std::string& hex) {
    std::istringstream in(hex);
    std::vector<std::uint8_t> out;
    std::string word;
    while (in >> word) out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}

// Both methods take the same mutex, so messages may be shown from another thread while a test
// reads them. messages() returns a copy.
void RecordingSink::showMessage(const std::string& text) {
    const std::lock_guard lock(mutex_);
    messages_.push_back(text);
}

std::vector<std::string> RecordingSink::messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
}

// list is already built pointing at song, so only the division needs setting.
TestList::TestList(std::uint16_t division) {
    song.division = division;
}

// The list owns every event inserted into it, including those the builders below allocate with
// new. Deleting them all here frees them once, when the TestList ends.
TestList::~TestList() {
    list.deleteAllEvents();
}

void TestList::add(anyEvent* e) {
    list.insertEvent(e, true, false);
}

// Each builder allocates an event, fills it, inserts it and returns a reference so a test can
// change it afterwards. The int arguments are cast to 8 bits, so values above 255 wrap.
NoteOnEvent& TestList::note(std::int32_t tick, int channel, int key, int velocity,
                            std::int32_t duration) {
    auto* e = new NoteOnEvent(tick, channel);
    e->key = static_cast<std::uint8_t>(key);
    e->velocity = static_cast<std::uint8_t>(velocity);
    e->duration = duration;
    add(e);
    return *e;
}

ControlChangeEvent& TestList::control(std::int32_t tick, int channel, int controller, int value) {
    auto* e = new ControlChangeEvent(tick, channel);
    e->controller = static_cast<std::uint8_t>(controller);
    e->value = static_cast<std::uint8_t>(value);
    add(e);
    return *e;
}

ProgramChangeEvent& TestList::program(std::int32_t tick, int channel, int program) {
    auto* e = new ProgramChangeEvent(tick, channel);
    e->program = static_cast<std::uint8_t>(program);
    add(e);
    return *e;
}

TempoEvent& TestList::tempo(std::int32_t tick, std::int32_t microsecondsPerQuarter) {
    auto* e = new TempoEvent(tick, microsecondsPerQuarter);
    add(e);
    return *e;
}

namespace {

// A catalog with only the capturing backend, so its port is device id 0 and every message sent
// lands in the shared log.
std::unique_ptr<OutputCatalog> captureOutputs(std::shared_ptr<CaptureLog> log) {
    std::vector<std::unique_ptr<MidiBackend>> backends;
    backends.push_back(std::make_unique<CaptureBackend>(std::move(log)));
    return std::make_unique<OutputCatalog>(std::move(backends));
}

}  // namespace

// log is declared before device, so it already exists when captureOutputs receives it. A failed
// open is reported but still leaves the rig built.
CaptureRig::CaptureRig() : device(captureOutputs(log)) {
    EXPECT_EQ(device.OpenDevice(0).code, 0);
}

// Stops playback in the destructor body, before any member is destroyed, so the sequencer never
// runs against a device, timers or sink already gone.
CaptureRig::~CaptureRig() {
    sequencer.Stop();
}

// Drops the clock stamps and keeps only each message's bytes, in the order they were sent.
std::vector<std::vector<std::uint8_t>> CaptureRig::sentBytes() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (auto& m : log->messages()) out.push_back(m.bytes);
    return out;
}

// For each channel 0 to 15, controller 120 comes before controller 121, both with value 0, giving
// the 32 messages in channel order.
std::vector<std::vector<std::uint8_t>> silenceBytes() {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        out.push_back({static_cast<std::uint8_t>(0xB0 | channel), 120, 0});
        out.push_back({static_cast<std::uint8_t>(0xB0 | channel), 121, 0});
    }
    return out;
}

// A trailing partial frame is ignored because frames uses whole division.
std::vector<std::int64_t> findOnsets(const std::vector<std::int16_t>& samples, int channels,
                                     int sampleRate, int quiet, int loud,
                                     std::int64_t quietFrames) {
    const auto frames = static_cast<std::int64_t>(samples.size()) / channels;
    // A frame's level is the largest absolute sample among its channels.
    auto level = [&](std::int64_t frame) {
        int peak = 0;
        for (int c = 0; c < channels; ++c) {
            peak = std::max(peak,
                            std::abs(int{samples[static_cast<std::size_t>(frame * channels + c)]}));
        }
        return peak;
    };
    // Five milliseconds of frames: at 44100 Hz this is 220.
    const std::int64_t confirm = sampleRate / 200;
    std::vector<std::int64_t> onsets;
    // Starting the count at quietFrames lets sound at frame 0 count as an onset.
    std::int64_t quietRun = quietFrames;
    for (std::int64_t f = 0; f < frames; ++f) {
        if (level(f) < quiet) {
            ++quietRun;
            continue;
        }
        // A loud-enough frame is a candidate only after a long enough quiet run. It counts only if
        // it, or one of the next confirm - 1 frames, reaches loud.
        if (quietRun >= quietFrames) {
            bool confirmed = false;
            for (std::int64_t g = f; g < std::min(frames, f + confirm) && !confirmed; ++g) {
                confirmed = level(g) >= loud;
            }
            if (confirmed)
                onsets.push_back(f);
        }
        // Any frame at or above quiet resets the run, confirmed or not, so a rejected click needs
        // another full quiet stretch before the next candidate.
        quietRun = 0;
    }
    return onsets;
}

namespace {

// Builds the value from the highest byte down, so bytes 44 AC 00 00 read as 0xAC44 = 44100.
std::uint32_t le(const std::string& s, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

// Only the 44-byte header with "data" right after the format block passes, because both size
// fields must match the file size exactly. A file shorter than 44 bytes fails and gives an empty
// WavData. An odd trailing byte is dropped.
WavData readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WavData wav;
    EXPECT_GE(data.size(), 44u);
    if (data.size() < 44)
        return wav;
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(le(data, 4, 4), data.size() - 8);
    EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(data, 20, 2), 1u);  // PCM
    EXPECT_EQ(le(data, 34, 2), 16u);
    EXPECT_EQ(data.substr(36, 4), "data");
    EXPECT_EQ(le(data, 40, 4), data.size() - 44);
    wav.channels = static_cast<int>(le(data, 22, 2));
    wav.sampleRate = static_cast<int>(le(data, 24, 4));
    wav.samples.resize((data.size() - 44) / 2);
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        wav.samples[i] = static_cast<std::int16_t>(le(data, 44 + 2 * i, 2));
    }
    return wav;
}

namespace {

// A function-local static, so the settings are read once on first use, and C++ makes that
// initialization happen only once even across threads.
const std::map<std::string, std::string>& serverEnvironment() {
    static const auto values = testServerSettings();
    return values;
}

/// Puts the servers' settings into the process environment before any test runs and before any
/// thread exists, so that libjack and libpulse clients find the test servers.
class ServerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Keys the settings lack leave the environment as it was. Found keys replace any value
        // already set, because the overwrite flag is 1.
        for (const char* key : {"PULSE_SERVER", "JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER"}) {
            if (const auto found = serverEnvironment().find(key);
                found != serverEnvironment().end()) {
                setenv(key, found->second.c_str(), 1);
            }
        }
    }
};

// Registering from a namespace-scope initializer gets SetUp run before the first test, with no
// custom main. googletest takes ownership of the new object.
[[maybe_unused]] const auto* const kServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Without QZ_TEST_SERVERS_ENV, the reason names the server and how to start it. Otherwise it is
// whatever the servers recorded under key, and empty means the tests can run.
std::string unavailable(const char* key, const char* server) {
    if (std::getenv("QZ_TEST_SERVERS_ENV") == nullptr) {
        return std::string(
                   "QZ_TEST_SERVERS_ENV is not set: run through ctest, or run "
                   "scripts/test-servers start and point it at the env file it writes (") +
               server + ")";
    }
    if (const auto found = serverEnvironment().find(key); found != serverEnvironment().end()) {
        return found->second;
    }
    return {};
}

}  // namespace

// A missing key and a key set to an empty value both give an empty string.
std::string serverSetting(const std::string& key) {
    const auto found = serverEnvironment().find(key);
    return found == serverEnvironment().end() ? std::string{} : found->second;
}

std::string pulseUnavailable() {
    return unavailable("QZ_PULSE_UNAVAILABLE", "PulseAudio");
}
std::string jackUnavailable() {
    return unavailable("QZ_JACK_UNAVAILABLE", "JACK");
}

}  // namespace qz::test
