// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Building blocks of the playback tests: small play lists built in code, a message sink that
// remembers, a sequencer playing into the capturing output, and onset detection for recordings.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "playback/capture_output.h"
#include "playback/manual_timers.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/sequencer.h"
#include "playback/timer_service.h"
#include "song/events.h"
#include "song/song.h"
#include "song/track.h"

namespace qz::test {

/// "90 3C 64" as bytes.
std::vector<std::uint8_t> bytes(const std::string& hex);

class RecordingSink : public MessageSink {
  public:
    void showMessage(const std::string& text) override;
    std::vector<std::string> messages() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

/// A play list of a song of its own, owning every event put into it (and the note-offs that
/// playing it adds).
class TestList {
  public:
    explicit TestList(std::uint16_t division = 480);
    ~TestList();
    TestList(const TestList&) = delete;
    TestList& operator=(const TestList&) = delete;

    NoteOnEvent& note(std::int32_t tick, int channel, int key, int velocity, std::int32_t duration);
    ControlChangeEvent& control(std::int32_t tick, int channel, int controller, int value);
    ProgramChangeEvent& program(std::int32_t tick, int channel, int program);
    TempoEvent& tempo(std::int32_t tick, std::int32_t microsecondsPerQuarter);
    /// The ordinary sorted insertion, as the arrangement fills the play list.
    void add(anyEvent* e);

    midiSong song;
    midiTrack list{&song, 0};
};

/// A sequencer whose device is the capturing output, opened, on timers whose clock the test
/// advances itself; the output stamps each message with that clock.
struct CaptureRig {
    CaptureRig();
    ~CaptureRig();
    std::vector<std::vector<std::uint8_t>> sentBytes() const;

    ManualTimers timers;
    std::shared_ptr<CaptureLog> log = std::make_shared<CaptureLog>([this] { return timers.now(); });
    RecordingSink sink;
    MidiDevice device;
    Sequencer sequencer{device, timers, sink};
};

/// The 32 messages of the silence on stop.
std::vector<std::vector<std::uint8_t>> silenceBytes();

/// Times (in frames) where sound starts after at least `quietFrames` frames below `quiet`; the
/// signal must then reach `loud` within 5 ms, so that noise and stray clicks do not count.
/// `samples` holds `channels` interleaved channels; the loudest of them counts.
std::vector<std::int64_t> findOnsets(const std::vector<std::int16_t>& samples, int channels,
                                     int sampleRate, int quiet, int loud, std::int64_t quietFrames);

/// A 16-bit PCM WAV file's samples; fails the current test when the header is not as written by
/// the renderer.
struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};
WavData readWav(const std::string& path);

/// The environment the test servers wrote (scripts/test-servers), found through
/// QZ_TEST_SERVERS_ENV; empty when there is none.
std::string serverSetting(const std::string& key);
/// Why the servers' tests cannot run; empty when they can.
std::string pulseUnavailable();
std::string jackUnavailable();

}  // namespace qz::test
