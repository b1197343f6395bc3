// SPDX-License-Identifier: GPL-3.0-or-later
// Playback through real servers that scripts/test-servers starts: the built-in synthesizer heard
// through a PulseAudio null sink, and the MIDI bytes a JACK server's port receives.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

#include "playback/midi_device.h"
#include "playback/offline_render.h"
#include "playback/sequencer.h"
#include "playback/synth_output.h"
#include "playback/timer_service.h"
#include "playback_support.h"
#include "support/temp_folder.h"

extern char** environ;

namespace qz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TestList;
using Clock = std::chrono::steady_clock;

/// The set-up sequence of one channel: the music box, no chorus, little reverb.
void setupSequence(TestList& setup) {
    setup.program(0, 0, 10);
    setup.control(0, 0, 91, 0);
    setup.control(0, 0, 93, 0);
}

/// Plays `list` once from the start and waits for its end.
bool playOnce(Sequencer& sequencer, midiTrack& list) {
    std::promise<void> ended;
    sequencer.setOnSongEnd([&] { ended.set_value(); });
    sequencer.Start(&list, false, false);
    if (!sequencer.IsPlaying())
        return true;  // a list of one tick is sent by Start alone
    const bool done = ended.get_future().wait_for(30s) == std::future_status::ready;
    sequencer.setOnSongEnd(nullptr);
    return done;
}

/// A `parec` recording of the null sink's monitor, running until destroyed.
class MonitorRecording {
  public:
    MonitorRecording(const std::string& sink, const fs::path& file) {
        const std::string device = "--device=" + sink + ".monitor";
        const std::string path = file.string();
        std::array<const char*, 9> argv{
            "parec",        device.c_str(),      "--raw",      "--format=s16le", "--rate=44100",
            "--channels=1", "--latency-msec=10", path.c_str(), nullptr};
        if (posix_spawnp(&pid_, "parec", nullptr, nullptr, const_cast<char* const*>(argv.data()),
                         environ) != 0) {
            pid_ = 0;
        }
    }
    ~MonitorRecording() { stop(); }
    bool started() const { return pid_ != 0; }
    /// Waits until the stream runs: a tenth of a second has reached the file. parec is another
    /// process, so its file is all there is to watch.
    bool waitForSound(const fs::path& file) const {
        for (int i = 0; i < 200; ++i) {
            if (frames(file) >= 44100 / 10)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    static std::int64_t frames(const fs::path& file) {
        std::error_code error;
        const auto bytes = fs::file_size(file, error);
        return error ? 0 : static_cast<std::int64_t>(bytes / 2);
    }
    void stop() {
        if (pid_ == 0)
            return;
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
};

std::vector<std::int16_t> readRaw(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    return samples;
}

constexpr const char* kOverrun = "the recording lost audio";

/// One recording of four notes 1.5 s apart through the built-in synthesizer: what went wrong, or
/// nothing.
std::string hearFourNotes(Sequencer& sequencer, test::RecordingSink& sink) {
    TestList setup;
    setupSequence(setup);
    TestList song;
    const int keys[] = {72, 79, 76, 84};
    for (int i = 0; i < 4; ++i) song.note(i * 1440, 0, keys[i], 110, 120);

    const fs::path file =
        fs::temp_directory_path() / ("qz-monitor-" + std::to_string(getpid()) + ".raw");
    MonitorRecording recording(test::serverSetting("QZ_PULSE_SINK"), file);
    if (!recording.started())
        return "parec could not be started";
    if (!recording.waitForSound(file))
        return "parec records nothing";
    std::this_thread::sleep_for(300ms);  // past the stream's first hiccups
    // The server's clock against ours: a recording that fell behind the time it ran has lost
    // audio to a starved server or recorder.
    const auto recordingFrom = Clock::now();
    const std::int64_t framesFrom = MonitorRecording::frames(file);
    if (!playOnce(sequencer, setup.list) || sequencer.SetTempo(500000) != 0 ||  // 1440 ticks: 1.5 s
        !playOnce(sequencer, song.list)) {
        return "the sequencer did not play the lists";
    }
    std::this_thread::sleep_for(1500ms);
    const double recordedSeconds =
        static_cast<double>(MonitorRecording::frames(file) - framesFrom) / 44100.0;
    const double ranSeconds = std::chrono::duration<double>(Clock::now() - recordingFrom).count();
    recording.stop();
    const auto samples = readRaw(file);
    fs::remove(file);

    if (!sink.messages().empty())
        return "messages: " + sink.messages().front();
    const auto onsets = test::findOnsets(samples, 1, 44100, 4, 300, 44100 / 10);
    std::string heard;
    for (const auto onset : onsets) heard += " " + std::to_string(onset * 1000 / 44100) + " ms";
    const std::string report = "onsets at" + heard + " of a recording of " +
                               std::to_string(samples.size() * 1000 / 44100) + " ms";
    // parec writes in blocks of its latency; more missing than a few of them is lost audio.
    if (ranSeconds - recordedSeconds > 0.1) {
        return std::string(kOverrun) + ": " + std::to_string(recordedSeconds) + " s recorded in " +
               std::to_string(ranSeconds) + " s; " + report;
    }
    if (onsets.size() != 4u)
        return "a note was not heard, or something else was: " + report;
    // The audio path adds a fixed latency, and the sink's clock need not run at exactly the
    // rate of ours, so the notes are judged by the distances between them: equal to each other,
    // give or take the server's buffering, and 1.5 s each, give or take as much again.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        gaps.push_back(static_cast<double>(onsets[i] - onsets[i - 1]) / 44100.0);
    const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
    if (*longest - *shortest > 0.03)
        return "the notes are not evenly spaced: " + report;
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    if (std::abs(sorted[1] - 1.4976) > 0.03)
        return "the notes are not 1.5 s apart: " + report;
    return {};
}

TEST(PulseAudioServer, BuiltInSynthIsHeardWhereThePlayListHasNotes) {
    if (const std::string why = test::pulseUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    test::RecordingSink sink;
    TimerService timers;
    SynthConfig config = defaultSynthConfig();
    config.audioDrivers = {"pulseaudio"};
    MidiDevice device(makeSystemOutputCatalog(config));
    const DeviceResult opened = device.OpenDevice(0);
    ASSERT_TRUE(opened.ok()) << opened.text;
    Sequencer sequencer(device, timers, sink);

    // A machine busy with other work starves the sound server now and then, and a gap in the
    // stream sounds like a note of its own or shifts the ones after it. A fault of ours shows in
    // every recording; a starved server only now and then.
    // When every recording lost audio, the machine was too busy to tell anything.
    constexpr int kAttempts = 3;
    std::string failures;
    bool anyWhole = false;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const std::string problem = hearFourNotes(sequencer, sink);
        if (problem.empty())
            return;
        anyWhole = anyWhole || problem.rfind(kOverrun, 0) != 0;
        failures += "\n  recording " + std::to_string(attempt) + ": " + problem;
    }
    device.CloseDevice();
    if (!anyWhole)
        GTEST_SKIP() << "every recording lost audio, so it says nothing of the notes:" << failures;
    FAIL() << "no recording had the four notes in time:" << failures;
}

std::int64_t steadyMicros(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

/// A JACK client with one MIDI input port that keeps every event it receives with the time the
/// cycle that delivered it ran, and counts the server's overruns (xruns). The process callback
/// takes no lock: it fills slots and publishes their count.
class JackCapture {
  public:
    struct Event {
        std::array<std::uint8_t, 8> bytes{};
        std::size_t size = 0;
        std::int64_t arrivedMicros = 0;  // when the cycle that delivered it ran, steady clock
    };

    JackCapture() {
        client_ = jack_client_open("qz-capture", JackNoStartServer, nullptr);
        if (client_ == nullptr)
            return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackCapture::process, this);
        jack_set_xrun_callback(client_, &JackCapture::xrun, this);
        if (port_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~JackCapture() {
        if (client_ != nullptr)
            jack_client_close(client_);
    }
    bool ready() const { return client_ != nullptr; }
    std::string portName() const { return jack_port_name(port_); }
    std::int64_t periodMicros() const {
        return std::int64_t{jack_get_buffer_size(client_)} * 1000000 /
               jack_get_sample_rate(client_);
    }
    std::vector<Event> events() const {
        const std::size_t n = count_.load(std::memory_order_acquire);
        return {events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    /// Cycles the server overran since the client joined. JACK drops the MIDI of such a cycle,
    /// whoever sent it.
    int xruns() const { return xruns_.load(); }

  private:
    static int xrun(void* self) {
        ++static_cast<JackCapture*>(self)->xruns_;
        return 0;
    }

    static int process(jack_nframes_t frames, void* self) {
        auto& capture = *static_cast<JackCapture*>(self);
        void* buffer = jack_port_get_buffer(capture.port_, frames);
        // Stamped with the monotonic clock that the due times are on, never with JACK's frame
        // counts: the dummy driver's frames run several per cent slow against the wall clock
        // on a loaded machine.
        const std::int64_t arrived = steadyMicros(Clock::now());
        const std::uint32_t n = jack_midi_get_event_count(buffer);
        std::size_t stored = capture.count_.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < n && stored < capture.events_.size(); ++i) {
            jack_midi_event_t in;
            if (jack_midi_event_get(&in, buffer, i) != 0)
                continue;
            Event& e = capture.events_[stored++];
            e.size = std::min(in.size, e.bytes.size());
            std::copy_n(in.buffer, e.size, e.bytes.begin());
            e.arrivedMicros = arrived;
        }
        capture.count_.store(stored, std::memory_order_release);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::array<Event, 1024> events_{};
    std::atomic<std::size_t> count_{0};
    std::atomic<int> xruns_{0};
};

TEST(JackServer, PortReceivesEveryMessageInOrder) {
    if (const std::string why = test::jackUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    JackCapture capture;
    ASSERT_TRUE(capture.ready()) << "cannot join the JACK server "
                                 << test::serverSetting("JACK_DEFAULT_SERVER");

    test::RecordingSink sink;
    TimerService timers;
    MidiDevice device(makeSystemOutputCatalog(defaultSynthConfig()));
    const DeviceList list = device.FillDeviceList();
    int id = -2;
    for (std::size_t line = 0; line < list.lines.size(); ++line) {
        if (list.lines[line] == capture.portName() + " MIDI Port")
            id = static_cast<int>(line) - 1;
    }
    ASSERT_NE(id, -2) << "the capture port is not in the device list";
    ASSERT_TRUE(device.OpenDevice(id).ok());
    Sequencer sequencer(device, timers, sink);

    TestList setup;
    setupSequence(setup);
    TestList song;
    for (int i = 0; i < 12; ++i) song.note(i * 48, i % 3, 60 + i, 100, 30 + i);
    song.note(300, 9, 36, 127, 1);

    // Every message must arrive, in order. An overloaded server overruns its cycles and drops
    // their MIDI whoever sent it, so an attempt that lost a message during an overrun is tried
    // again; a loss without an overrun fails at once. How late the messages come depends on the
    // machine's load as much as on us: playback_bench measures that; here it is only reported.
    constexpr int kAttempts = 8;
    std::string attempts;
    bool whole = false;
    for (int attempt = 0; attempt < kAttempts && !whole; ++attempt) {
        const std::size_t before = capture.events().size();
        const int xrunsBefore = capture.xruns();
        std::vector<std::int64_t> due;
        const auto setupAt = Clock::now();
        ASSERT_TRUE(playOnce(sequencer, setup.list));
        due.insert(due.end(), setup.list.events.size(), steadyMicros(setupAt));
        ASSERT_EQ(sequencer.SetTempo(250000), 0);  // 520 microseconds a tick: a group every 25 ms
        ASSERT_TRUE(playOnce(sequencer, song.list));
        const auto groups = scheduleGroups(song.list, 250000);  // the list as it was played
        const std::int64_t origin = steadyMicros(sequencer.startedAt());
        for (const auto& g : groups) due.insert(due.end(), g.events.size(), origin + g.dueMicros);
        const auto stopAt = Clock::now();
        sequencer.Stop();
        due.insert(due.end(), 32, steadyMicros(stopAt));

        std::vector<std::vector<std::uint8_t>> expected{
            test::bytes("C0 0A"), test::bytes("B0 5B 00"), test::bytes("B0 5D 00")};
        for (const auto& g : groups) {
            for (const anyEvent* e : g.events) {
                const auto* note = static_cast<const NoteOnEvent*>(e);
                expected.push_back({e->status, note->key, note->velocity});
            }
        }
        const auto silence = test::silenceBytes();
        expected.insert(expected.end(), silence.begin(), silence.end());
        // Until all have come through the server's cycles, or clearly will not.
        for (int i = 0; i < 200 && capture.events().size() - before < expected.size(); ++i)
            std::this_thread::sleep_for(50ms);
        const int overruns = capture.xruns() - xrunsBefore;

        const auto all = capture.events();
        const std::vector<JackCapture::Event> received(
            all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        std::vector<std::vector<std::uint8_t>> receivedBytes;
        for (const auto& e : received) {
            receivedBytes.emplace_back(e.bytes.begin(),
                                       e.bytes.begin() + static_cast<std::ptrdiff_t>(e.size));
        }
        attempts += "\n  attempt " + std::to_string(attempt + 1) + ": " + std::to_string(overruns) +
                    " overruns, ";
        if (receivedBytes != expected) {
            ASSERT_GT(overruns, 0) << "attempt " << attempt + 1
                                   << " lost or changed a message while the server ran every "
                                      "cycle in time; received:\n"
                                   << ::testing::PrintToString(receivedBytes) << "\nexpected:\n"
                                   << ::testing::PrintToString(expected);
            attempts += std::to_string(expected.size()) + " messages sent, " +
                        std::to_string(receivedBytes.size()) + " received";
            continue;
        }
        std::int64_t worst = 0;
        for (std::size_t i = 0; i < received.size(); ++i) {
            worst = std::max(worst, std::abs(received[i].arrivedMicros - due[i]));
        }
        ::testing::Test::RecordProperty("worst_lateness_us", std::to_string(worst));
        whole = true;
    }
    if (!whole) {
        GTEST_SKIP() << "the JACK server overran its cycles in each of " << kAttempts
                     << " attempts, so what arrived says nothing about the sequencer:" << attempts;
    }
    EXPECT_TRUE(sink.messages().empty());
}

/// How many audio streams this process has on the PulseAudio server, as `pactl` lists them; -1
/// when pactl does not answer.
int streamsOfThisProcess() {
    FILE* pactl = popen("pactl list sink-inputs 2>/dev/null", "r");
    if (pactl == nullptr)
        return -1;
    const std::string mine = "application.process.id = \"" + std::to_string(getpid()) + "\"";
    int count = 0;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pactl) != nullptr) {
        if (std::string_view(line.data()).find(mine) != std::string_view::npos)
            ++count;
    }
    return pclose(pactl) == 0 ? count : -1;
}

/// Waits until the server lists `count` streams of this process; false when it still lists
/// another number after ten seconds.
bool waitForStreams(int count) {
    for (int i = 0; i < 200; ++i) {
        if (streamsOfThisProcess() == count)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

/// A stereo `parec` recording of the null sink's monitor into a file, running until stopped.
class StereoRecording {
  public:
    static constexpr int kRate = 44100;

    explicit StereoRecording(fs::path file) : file_(std::move(file)) {
        const std::string device = "--device=" + test::serverSetting("QZ_PULSE_SINK") + ".monitor";
        const std::string path = file_.string();
        std::array<const char*, 9> argv{
            "parec",        device.c_str(),      "--raw",      "--format=s16le", "--rate=44100",
            "--channels=2", "--latency-msec=10", path.c_str(), nullptr};
        if (posix_spawnp(&pid_, "parec", nullptr, nullptr, const_cast<char* const*>(argv.data()),
                         environ) != 0) {
            pid_ = 0;
        }
    }
    ~StereoRecording() {
        stop();
        fs::remove(file_);
    }
    bool started() const { return pid_ != 0; }
    std::int64_t frames() const {
        std::error_code error;
        const auto bytes = fs::file_size(file_, error);
        return error ? 0 : static_cast<std::int64_t>(bytes / 4);
    }
    /// Waits until the recording has `count` frames; false when it stalls for ten seconds.
    bool waitForFrames(std::int64_t count) const {
        for (int i = 0; i < 200 && frames() < count; ++i) std::this_thread::sleep_for(50ms);
        return frames() >= count;
    }
    void stop() {
        if (pid_ == 0)
            return;
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    /// One channel's samples from frame `first` on.
    std::vector<std::int16_t> channel(int which, std::int64_t first) const {
        const auto all = readRaw(file_);
        std::vector<std::int16_t> samples;
        for (auto i = static_cast<std::size_t>(2 * first + which); i < all.size(); i += 2)
            samples.push_back(all[i]);
        return samples;
    }

  private:
    fs::path file_;
    pid_t pid_ = 0;
};

/// One note on a running synth (left) and at the same moment on a suspended one (right): what went
/// wrong, or nothing. `lateness` gets how much later the right one sounded, in milliseconds.
std::string hearNoteAfterSuspend(MidiOutput& running, MidiOutput& resting, double& lateness) {
    StereoRecording recording(fs::temp_directory_path() /
                              ("qz-resume-" + std::to_string(getpid()) + ".raw"));
    if (!recording.started())
        return "parec could not be started";
    if (!recording.waitForFrames(StereoRecording::kRate / 2))
        return "parec records nothing";
    const std::int64_t sentAt = recording.frames();
    running.sendShort(packShortMessage(0x90, 72, 110));
    resting.sendShort(packShortMessage(0x90, 72, 110));
    const bool recorded = recording.waitForFrames(sentAt + StereoRecording::kRate);
    running.sendShort(packShortMessage(0x80, 72, 0));
    resting.sendShort(packShortMessage(0x80, 72, 0));
    recording.stop();
    if (!recorded)
        return "the recording stalled";

    std::array<std::vector<std::int64_t>, 2> onsets;
    std::string report = "onsets";
    for (int side = 0; side < 2; ++side) {
        // A hard pan leaves a whisper of the other side's note, well below the quiet level.
        onsets[side] = test::findOnsets(recording.channel(side, sentAt), 1, StereoRecording::kRate,
                                        100, 600, StereoRecording::kRate / 10);
        report += side == 0 ? " left:" : ", right:";
        for (const auto onset : onsets[side])
            report += " " + std::to_string(onset * 1000 / StereoRecording::kRate) + " ms";
    }
    if (onsets[0].size() != 1 || onsets[1].size() != 1)
        return "each side should hold one note; " + report;
    lateness = static_cast<double>(onsets[1][0] - onsets[0][0]) * 1000 / StereoRecording::kRate;
    return {};
}

TEST(PulseAudioServer, IdleSynthLeavesTheServerAndPlaysItsNextNoteAsARunningOneWould) {
    if (const std::string why = test::pulseUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    SynthConfig config = defaultSynthConfig();
    config.audioDrivers = {"pulseaudio"};
    config.idleDelay = 24h;
    OpenResult running = SynthBackend(config).open(0);
    ASSERT_EQ(running.code, kMidiOk) << midiErrorText(running.code);
    config.idleDelay = 100ms;
    OpenResult resting = SynthBackend(config).open(0);
    ASSERT_EQ(resting.code, kMidiOk) << midiErrorText(resting.code);
    ASSERT_TRUE(waitForStreams(1))
        << "the idle synth kept its stream: " << streamsOfThisProcess() << " streams";

    // The music box without reverb and chorus, hard left on the running synth and hard right on
    // the resting one, so that each is heard alone on its side.
    for (auto [output, pan] : {std::pair{running.output.get(), 0}, {resting.output.get(), 127}}) {
        output->sendShort(packShortMessage(0xC0, 10));
        output->sendShort(packShortMessage(0xB0, 91, 0));
        output->sendShort(packShortMessage(0xB0, 93, 0));
        output->sendShort(packShortMessage(0xB0, 10, static_cast<std::uint8_t>(pan)));
    }
    EXPECT_EQ(streamsOfThisProcess(), 1) << "a message that sounds nothing woke the stream";

    // Both streams add the server's latency, and each note waits for the next period of its own
    // stream: up to a period (11.6 ms) apart with no fault at all. A starved server delays or
    // splits a note now and then, a fault of ours in every attempt.
    constexpr double kAllowedMs = 20 + 11.6;
    constexpr int kAttempts = 3;
    std::string attempts;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        double lateness = 0;
        const std::string problem =
            hearNoteAfterSuspend(*running.output, *resting.output, lateness);
        attempts += "\n  attempt " + std::to_string(attempt) + ": ";
        attempts += problem.empty() ? std::to_string(lateness) + " ms later" : problem;
        if (problem.empty() && lateness <= kAllowedMs)
            return;
        ASSERT_TRUE(waitForStreams(1)) << "the resting synth stayed awake after its note";
    }
    FAIL() << "the note after a suspend was lost or late in every attempt:" << attempts;
}

/// A PulseAudio server of the test's own, which it may stop and start again without troubling the
/// other tests' shared one.
class OwnPulseServer {
  public:
    explicit OwnPulseServer(std::string folder) : folder_(std::move(folder)) {}
    ~OwnPulseServer() { stop(); }
    bool start() { return run("start-pulse"); }
    bool stop() { return run("stop-pulse"); }
    std::string address() const { return "unix:" + folder_ + "pulse/native"; }

    /// The loudest sample of the null sink's monitor over the second after `play` was called,
    /// once the recording runs; -1 when parec records nothing. parec writes to a pipe: each read
    /// waits for the sound it returns.
    int loudestOfASecond(const std::function<void()>& play) const {
        const std::string server = "PULSE_SERVER=" + address();
        const char* path = std::getenv("PATH");
        const std::string searchPath = std::string("PATH=") + (path != nullptr ? path : "/usr/bin");
        std::array<const char*, 3> env{server.c_str(), searchPath.c_str(), nullptr};
        std::array<const char*, 7> argv{"parec",         "--device=qz_null.monitor", "--raw",
                                        "--format=s16le", "--rate=44100",           "--channels=1",
                                        nullptr};
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "parec", &actions, nullptr,
                                         const_cast<char* const*>(argv.data()),
                                         const_cast<char* const*>(env.data()));
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (spawned != 0) {
            close(pipeEnds[0]);
            return -1;
        }
        // A quarter of a second to let the stream settle, then the second that is measured.
        std::vector<std::int16_t> samples(44100 + 44100 / 4);
        auto* bytes = reinterpret_cast<char*>(samples.data());
        const std::size_t wanted = samples.size() * sizeof(std::int16_t);
        const std::size_t settled = 44100 / 4 * sizeof(std::int16_t);
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n = read(pipeEnds[0], bytes + got, wanted - got);
            if (n <= 0)
                break;  // parec ended: no server to record from
            const bool wasSettling = got < settled;
            got += static_cast<std::size_t>(n);
            if (wasSettling && got >= settled)
                play();
        }
        close(pipeEnds[0]);
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        if (got < wanted)
            return -1;
        int loudest = 0;
        for (std::size_t i = 44100 / 4; i < samples.size(); ++i)
            loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
        return loudest;
    }

  private:
    bool run(const char* command) const {
        const std::string line = std::string(QZ_TEST_SERVERS_SCRIPT) + " " + command + " '" +
                                 folder_ + "' >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }

    std::string folder_;
};

/// What an output tells through its hearing hook, in order.
class HearingNotes {
  public:
    OutputHearingHook hook() {
        return [this](int code) {
            const std::lock_guard lock(mutex_);
            codes_.push_back(code);
            changed_.notify_all();
        };
    }
    /// Keeps the song going until the output has told `count` changes: a note, then the wait
    /// for the change, woken at once by the hook, or after a beat for the next note. The number of
    /// notes only keeps a broken output from hanging the test.
    bool playUntilTold(std::size_t count, MidiOutput& synth) {
        for (int note = 0; note < 600; ++note) {
            synth.sendShort(packShortMessage(0x90, 72, 110));
            std::unique_lock lock(mutex_);
            const bool told =
                changed_.wait_for(lock, 200ms, [&] { return codes_.size() >= count; });
            lock.unlock();
            synth.sendShort(packShortMessage(0x80, 72, 0));
            if (told)
                return true;
        }
        return false;
    }
    std::vector<int> codes() {
        const std::lock_guard lock(mutex_);
        return codes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> codes_;
};

TEST(PulseAudioServer, TheSynthFindsARestartedServerByItselfAndTellsTheGapOnce) {
    if (const std::string why = test::pulseUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const test::TempFolder folder;
    OwnPulseServer server(folder.path());
    ASSERT_TRUE(server.start());
    SynthConfig config = defaultSynthConfig();
    config.audioDrivers = {"pulseaudio"};
    config.pulseServer = server.address();
    config.idleDelay = 24h;
    OpenResult opened = SynthBackend(config).open(0);
    ASSERT_EQ(opened.code, kMidiOk) << midiErrorText(opened.code);
    MidiOutput& synth = *opened.output;
    HearingNotes hearing;
    synth.setHearingHook(hearing.hook());
    synth.sendShort(packShortMessage(0xC0, 10));
    const auto strike = [&synth] { synth.sendShort(packShortMessage(0x90, 72, 110)); };
    ASSERT_GT(server.loudestOfASecond(strike), 300) << "the synth was not heard before the restart";

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(hearing.playUntilTold(1, synth)) << "the synth did not notice that its server had gone";
    ASSERT_TRUE(server.start());
    // Back by itself, without anyone opening the output again.
    ASSERT_TRUE(hearing.playUntilTold(2, synth)) << "the synth did not find the server again";
    EXPECT_EQ(hearing.codes(), (std::vector<int>{kMidiNoAudioOutput, kMidiOk}));
    EXPECT_GT(server.loudestOfASecond(strike), 300) << "the synth is not heard after the restart";
    opened.output.reset();
    EXPECT_EQ(hearing.codes().size(), 2u);
}

}  // namespace
}  // namespace qz
