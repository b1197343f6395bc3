// devices, play and render: the commands that reach the MIDI outputs and the synthesizer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

#include "app/music_box_player.h"
#include "app/song_render.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/file_errors.h"
#include "cli/output.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/midi_out.h"
#include "playback/sequencer.h"
#include "playback/synth_engine.h"
#include "playback/synth_output.h"
#include "playback/timer_service.h"
#include "song/read_error.h"

namespace qz::cli {

namespace {

// Set by Ctrl-C; a signal handler can do nothing else safely.
volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void requestInterrupt(int) { interruptRequested = 1; }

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

/// The spring's run-down timer of the command line: the play loop below runs its ticks.
class LoopTimer : public RunDownTimer {
public:
    void setInterval(int milliseconds) override { interval = std::chrono::milliseconds(milliseconds); }
    void setEnabled(bool on) override {
        if (on && !enabled) nextTick = std::chrono::steady_clock::now() + interval;
        enabled = on;
    }
    bool isEnabled() const override { return enabled; }

    std::chrono::milliseconds interval{1000};
    std::chrono::steady_clock::time_point nextTick{};
    bool enabled = false;
};

/// The command line has no sound effects of its own.
class NoSounds : public SoundEffects {
public:
    void play(std::string_view) override {}
};

/// Wakes the play loop when the song ends or a pass begins (both on the timer thread).
class PlayEvents {
public:
    void songEnded() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    void passBegan() {
        std::lock_guard lock(mutex_);
        ++passes_;
        changed_.notify_all();
    }
    /// Waits until something happened or the deadline passed; returns the passes begun so far.
    int waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline, [&] { return ended_ || passes_ != seenPasses_; });
        seenPasses_ = passes_;
        return passes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    int passes_ = 1;
    int seenPasses_ = 1;
};

PlayOptions playOptions(const Args& args) {
    if (args.value("--spring") && args.flag("--battery")) throw UsageError{"--spring and --battery exclude each other"};
    PlayOptions options;
    options.arrangement = arrangementOptions(sizeOption(args), args);
    options.springPosition = args.integer("--spring", 2, 0, 4);
    options.plutoniumBattery = args.flag("--battery");
    options.vigor = args.flag("--vigor");
    return options;
}

/// The device errors as a command line words them: the player's texts speak of its device window.
std::string deviceErrorText(int code, int deviceId) {
    const std::string id = std::to_string(deviceId);
    switch (code) {
        case kMidiBadDeviceId:
            return "There is no MIDI output " + id +
                   ". qazmir-cli devices lists the outputs and their numbers.";
        case kMidiNoAudioOutput:
            return "The built-in synthesizer found no audio output. Start the desktop's sound "
                   "server (PulseAudio "
                   "or PipeWire) or JACK and play again, or play through a MIDI port with --device "
                   "(qazmir-cli devices lists them).";
        case kMidiPortFailed:
            return "The MIDI output " + id +
                   " could not be opened. It may have gone away; qazmir-cli devices lists the "
                   "outputs as they are "
                   "now.";
        default:
            return midiErrorText(code);
    }
}

void printMessages(QueuedMessages& messages, std::ostream& out) {
    for (const std::string& text : messages.take()) out << "message " << text << '\n';
}

/// Runs the spring and waits for the end; returns why playback stopped.
const char* playUntilStopped(MusicBoxPlayer& player, Sequencer& sequencer, LoopTimer& timer, PlayEvents& events,
                             const PlayOptions& options, QueuedMessages& messages, std::ostream& out) {
    using Clock = std::chrono::steady_clock;
    // Ctrl-C is noticed within this time even while nothing else happens.
    constexpr auto kInterruptCheck = std::chrono::milliseconds(50);
    int printedPasses = 1;
    const char* reason = "end of song";  // unless this loop stops it
    while (sequencer.IsPlaying()) {
        const Clock::time_point wakeAt =
            timer.enabled ? std::min(timer.nextTick, Clock::now() + kInterruptCheck) : Clock::now() + kInterruptCheck;
        const int passes = events.waitUntil(wakeAt);
        printMessages(messages, out);
        for (; printedPasses < passes; ++printedPasses) out << "pass " << printedPasses + 1 << std::endl;
        if (interruptRequested) {
            player.StopClick();
            reason = "interrupted";
        } else if (timer.enabled && Clock::now() >= timer.nextTick) {
            timer.nextTick += timer.interval;
            player.Timer1Timer(options);
            if (!sequencer.IsPlaying()) reason = "spring spent";
        }
    }
    printMessages(messages, out);
    return reason;
}

}  // namespace

int devicesCommand(const Args& args, std::ostream& out) {
    if (!args.positional().empty())
        throw UsageError{"devices takes no arguments"};
    QueuedMessages messages;
    MidiDevice device(makeSystemMidiOut(defaultSynthConfig()), messages);
    const DeviceList list = device.FillDeviceList();
    for (std::size_t i = 0; i < list.lines.size(); ++i) out << static_cast<int>(i) - 1 << ' ' << list.lines[i] << '\n';
    return 0;
}

int playCommand(const Args& args, std::ostream& out) {
    const PlayOptions options = playOptions(args);
    const int deviceId = args.integer("--device", -1, -1, 1 << 16);
    const bool once = args.flag("--once");

    TimerService timers;
    QueuedMessages messages;
    MidiDevice device(makeSystemMidiOut(defaultSynthConfig()), messages);
    Sequencer sequencer(device, timers, messages);
    LoopTimer timer;
    NoSounds sounds;
    MusicBoxPlayer player(sequencer, timer, sounds);
    try {
        player.LoadByName(args.file());
    } catch (const MidiReadError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    }
    if (const int code = device.OpenDevice(deviceId); code != 0) {
        messages.take();
        out << "error " << deviceErrorText(code, deviceId) << '\n';
        return 1;
    }

    PlayEvents events;
    player.setSongEnded([&] { events.songEnded(); });
    sequencer.setOnRepeat([&](int) { events.passBegan(); });
    interruptRequested = 0;
    const auto previousHandler = std::signal(SIGINT, requestInterrupt);
    player.PlayClick(options, once);
    out << "pass 1" << std::endl;
    const char* reason = playUntilStopped(player, sequencer, timer, events, options, messages, out);
    std::signal(SIGINT, previousHandler);
    out << "stopped " << reason << std::endl;
    return 0;
}

int renderCommand(const Args& args, std::ostream& out) {
    const auto target = args.value("-o");
    if (!target) throw UsageError{"render needs -o OUT.wav"};
    RenderOptions render;
    render.soundFont = args.value("--soundfont").value_or(findSoundFont(standardSoundFonts()));
    render.sampleRate = args.integer("--rate", 44100, 8000, 96000);
    const ArrangementOptions options = arrangementOptions(sizeOption(args), args);
    return reportingFileErrors(out, [&] {
        SongRender song(args.file(), options, render);
        if (!song.error().empty()) {
            out << "error " << song.error() << '\n';
            return 1;
        }
        if (song.silent())
            warnEmptyArrangement(args.file(), options.size);
        return writeOutput(*target,
                           [&](OutputFile& file, const std::function<bool()>& interrupted) {
                               return song.writeTo(file, interrupted);
                           });
    });
}

}  // namespace qz::cli
