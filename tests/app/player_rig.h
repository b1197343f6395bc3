// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A music box player for the tests: it plays into the capturing output, on a loop of the test's
// own whose time, like the sequencer's, moves only when the test moves it, with a spring timer
// that the test ticks by hand and sounds that are only noted.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/event_loop.h"
#include "app/music_box_player.h"
#include "playback/capture_output.h"
#include "playback/manual_timers.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/output_catalog.h"
#include "playback/sequencer.h"

namespace qz::test {

struct IgnoringSink : MessageSink {
    void showMessage(const std::string&) override {}
};

/// The window's timer: the play flow only sets it; the tests tick it by hand.
struct HandTickedTimer : RunDownTimer {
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

/// The player's thread in the tests. Posted tasks wait until the test runs the loop; delayed ones
/// until the manual clock reaches them. Running the loop moves that clock on, so the sequencer's
/// callbacks and the loop's tasks happen in the order they fall due, as fast as the machine goes.
class ManualLoop final : public EventLoop {
  public:
    explicit ManualLoop(ManualTimers& timers) : timers_(timers) {}

    void post(Task task) override { ready_.push_back(std::move(task)); }
    void postAfter(std::chrono::milliseconds delay, Task task) override {
        timers_.setEvent(timers_.now() + delay, [this, task = std::move(task)] { post(task); });
    }
    /// The work runs as one of the loop's own tasks, in its turn: what the loop's thread does
    /// meanwhile is then exactly what the test does between running the loop. While held, it
    /// waits until the test lets it go, as a long arrangement would.
    void runAside(Task work, Task done) override {
        Task job = [this, work = std::move(work), done = std::move(done)]() mutable {
            work();
            post(std::move(done));
        };
        if (holdingAside_) {
            heldAside_.push_back(std::move(job));
        } else {
            post(std::move(job));
        }
    }
    void holdAside() { holdingAside_ = true; }
    /// Lets the held work run, in its turn among the loop's tasks.
    void releaseAside() {
        holdingAside_ = false;
        for (Task& job : heldAside_) post(std::move(job));
        heldAside_.clear();
    }
    bool hasHeldAside() const { return !heldAside_.empty(); }

    /// Runs what is ready and moves the clock on, one deadline after another, until `done()`
    /// holds or `limit` of the clock's time has passed; returns `done()`.
    bool runUntil(const std::function<bool()>& done,
                  Timers::Clock::duration limit = std::chrono::minutes(10)) {
        const auto until = timers_.now() + limit;
        for (;;) {
            runReady(done);
            if (done())
                return true;
            const auto next = timers_.nextDeadline();
            if (!next || *next > until) {
                timers_.advance(until - timers_.now());
                runReady(done);
                return done();
            }
            timers_.advance(*next - timers_.now());
        }
    }
    /// Runs everything that falls due within `duration` of the clock's time.
    void runFor(Timers::Clock::duration duration) {
        runUntil([] { return false; }, duration);
    }

  private:
    void runReady(const std::function<bool()>& done) {
        while (!done() && !ready_.empty()) {
            Task task = std::move(ready_.front());
            ready_.pop_front();
            task();
        }
    }

    ManualTimers& timers_;
    std::deque<Task> ready_;
    bool holdingAside_ = false;
    std::vector<Task> heldAside_;
};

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

    ManualTimers timers;
    std::shared_ptr<CaptureLog> capture =
        std::make_shared<CaptureLog>([this] { return timers.now(); });
    IgnoringSink sink;
    ManualLoop loop{timers};
    std::unique_ptr<MidiDevice> device;
    std::unique_ptr<Sequencer> sequencer;
    HandTickedTimer timer;
    RecordedSounds sounds;
    std::unique_ptr<MusicBoxPlayer> player;
};

}  // namespace qz::test
