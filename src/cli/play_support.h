// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the commands that play (play, jukebox) share: their options, the player and what it
// plays through, the messages playback raises, and the absence of sound effects.

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/event_loop.h"
#include "app/music_box_player.h"
#include "app/run_loop.h"
#include "cli/cli_args.h"
#include "cli/interrupt_signals.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/sequencer.h"
#include "playback/timer_service.h"

namespace qz::cli {

/// Keeps the messages playback raises (on any thread) until the command's thread prints them.
class QueuedMessages : public MessageSink {
  public:
    void showMessage(const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(texts_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

/// The command line has no sound effects of its own.
class NoSounds : public SoundEffects {
  public:
    void play(std::string_view) override {}
};

/// The music box player of a command, on the command's own event loop, and what it plays through:
/// the timer thread, the machine's MIDI outputs and the sequencer. The spring's run-down timer
/// ticks on the loop; what a tick does is the command's (`timer.setOnTick`). Declared in the order
/// of use, so the player goes first and stops the sequencer before the output closes.
struct PlayerSetup {
    PlayerSetup();

    /// Opens MIDI output `deviceId`; when that fails, prints `error <text>` and returns false.
    bool openOutput(int deviceId, std::ostream& out);

    TimerService timers;
    QueuedMessages messages;
    MidiDevice device;
    Sequencer sequencer{device, timers, messages};
    RunLoop loop;
    LoopTimer timer{loop};
    NoSounds sounds;
    MusicBoxPlayer player{sequencer, loop, timer, sounds};
};

/// --size, --reduce, --roles, --transpose, --speed, --spring, --battery, --vigor, --from and
/// --loop as a Play reads them.
PlayOptions playOptions(const Args& args);

/// The text of a failed open of output `deviceId` as a command line words it (the player's texts
/// speak of its device window): a missing output is named, with where to find the numbers; any
/// other failure keeps the device's own text.
std::string deviceErrorText(const DeviceResult& failed, int deviceId);

/// Prints each queued message as "message <text>".
void printMessages(QueuedMessages& messages, std::ostream& out);

/// Looks at the signals every 50 ms on the loop, for a signal handler may only set a flag: prints
/// the messages that came meanwhile and, once a signal has arrived, calls `stop` (which silences
/// every channel, so no note hangs on an external synthesizer) and looks no more.
void watchForInterrupt(EventLoop& loop, const InterruptSignals& signals, QueuedMessages& messages,
                       std::ostream& out, std::function<void()> stop);

}  // namespace qz::cli
