#pragma once

// A music box player for the tests: it plays into the capturing output, on a run loop of the test's
// own, with a spring timer that the test ticks by hand and sounds that are only noted.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/music_box_player.h"
#include "app/run_loop.h"
#include "playback/capture_output.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/output_catalog.h"
#include "playback/sequencer.h"
#include "playback/timer_service.h"

namespace qz::test {

struct IgnoringSink : MessageSink {
    void showMessage(const std::string&) override {}
};

/// The window's timer: the play flow only sets it; the tests tick it by hand.
struct ManualTimer : RunDownTimer {
    void setInterval(int ms) override { interval = ms; }
    void setEnabled(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }
    int interval = 0;
    bool enabled = false;
};

struct RecordedSounds : SoundEffects {
    void play(std::string_view name) override { played.emplace_back(name); }
    std::vector<std::string> played;
};

inline bool isNoteOn(const CapturedMessage& m) {
    return m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
}

struct PlayerRig {
    PlayerRig() {
        std::vector<std::unique_ptr<MidiBackend>> backends;
        backends.push_back(std::make_unique<CaptureBackend>(capture));
        device = std::make_unique<MidiDevice>(std::make_unique<OutputCatalog>(std::move(backends)));
        device->OpenDevice(-1);
        sequencer = std::make_unique<Sequencer>(*device, timers, sink);
        player = std::make_unique<MusicBoxPlayer>(*sequencer, loop, timer, sounds);
    }

    std::size_t noteOnCount() const {
        std::size_t n = 0;
        for (const CapturedMessage& m : capture->messages()) n += isNoteOn(m) ? 1 : 0;
        return n;
    }

    std::shared_ptr<CaptureLog> capture = std::make_shared<CaptureLog>();
    IgnoringSink sink;
    TimerService timers;
    RunLoop loop;
    std::unique_ptr<MidiDevice> device;
    std::unique_ptr<Sequencer> sequencer;
    ManualTimer timer;
    RecordedSounds sounds;
    std::unique_ptr<MusicBoxPlayer> player;
};

}  // namespace qz::test
