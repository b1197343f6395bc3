// SPDX-License-Identifier: GPL-3.0-or-later
// devices, play and render: the commands that reach the MIDI outputs and the synthesizer.

#include <chrono>
#include <ostream>
#include <utility>
#include <vector>

#include "app/music_box_player.h"
#include "app/song_render.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/cylinder_options.h"
#include "cli/file_errors.h"
#include "cli/interrupt_signals.h"
#include "cli/output.h"
#include "cli/play_support.h"
#include "cli/strip_options.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/output_catalog.h"
#include "playback/sequencer.h"
#include "playback/synth_engine.h"
#include "playback/synth_output.h"
#include "playback/timer_service.h"
#include "song/read_error.h"

namespace qz::cli {

namespace {

// Matched by address, not text: reason_ is set to this very pointer, and playCommand compares the
// pointer it gets back.
constexpr const char* kInterrupted = "interrupted";

/// Plays until the song ends, the spring is spent or a signal asks to stop (Ctrl-C, SIGTERM, a
/// hang-up); returns why playback stopped.
class PlaySession {
  public:
    PlaySession(PlayerSetup& setup, const PlayOptions& options, std::ostream& out)
        : setup_(setup), options_(options), out_(out) {
        // The session's tick handler records "spring spent" when a tick leaves the player stopped.
        setup_.timer.setOnTick([this] { springTick(); });
        // The repeat callback only posts to the loop, so each pass line is written on the loop's
        // thread; passes_ starts at 1 because play prints the first pass itself, and repeats count
        // on from 2.
        setup_.sequencer.setOnRepeat([this](int) {
            setup_.loop.post([this] { out_ << "pass " << ++passes_ << std::endl; });
        });
    }
    // The repeat callback captures this and the sequencer lives on in the setup after the session,
    // so it is cleared here.
    ~PlaySession() { setup_.sequencer.setOnRepeat(nullptr); }

    MusicBoxPlayer& player() { return setup_.player; }

    const char* play(bool once, const InterruptSignals& signals) {
        player().PlayClick(options_, once);
        out_ << "pass 1" << std::endl;
        watchForInterrupt(setup_.loop, signals, setup_.messages, out_, [this] {
            reason_ = kInterrupted;
            player().StopClick();
        });
        // The loop runs until the player stops for any reason; the printMessages after it catches
        // what was queued after the watcher's last 50 ms check.
        setup_.loop.runUntil([this] { return !player().isPlaying(); });
        printMessages(setup_.messages, out_);
        return reason_;
    }

  private:
    void springTick() {
        // Timer1Timer advances the spring; if that stops the player, the reason becomes "spring
        // spent", which the loop's end condition then sees.
        player().Timer1Timer(options_);
        if (!player().isPlaying())
            reason_ = "spring spent";
    }

    PlayerSetup& setup_;
    const PlayOptions& options_;
    std::ostream& out_;
    int passes_ = 1;
    const char* reason_ = "end of song";  // unless the spring or a signal stops it
};

}  // namespace

int devicesCommand(const Args& args, std::ostream& out) {
    if (!args.positionals().empty())
        throw UsageError{"devices takes no arguments"};
    MidiDevice device(makeSystemOutputCatalog(defaultSynthConfig()));
    const DeviceList list = device.FillDeviceList();
    // Line i is printed with number i - 1, so the first line is -1, the value --device takes by
    // default; three lines read -1, 0 and 1.
    for (std::size_t i = 0; i < list.lines.size(); ++i)
        out << static_cast<int>(i) - 1 << ' ' << list.lines[i] << '\n';
    return 0;
}

int playCommand(const Args& args, std::ostream& out) {
    PlayOptions options = playOptions(args);
    try {
        // Only StripError from the mechanism options becomes an error line and status 1 here;
        // playOptions above raises UsageError out of the command.
        PlayedMechanism mechanism = playedMechanismOption(args);
        options.paperStrip = std::move(mechanism.paperStrip);
        options.cylinder = std::move(mechanism.cylinder);
        // A paper-strip box is cranked: it plays at the song's tempo until interrupted, unless
        // a spring is asked for.
        options.crank = options.paperStrip.has_value() && !args.value("--spring");
    } catch (const StripError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    }
    // --device defaults to -1 and is held between -1 and 65536.
    const int deviceId = args.integer("--device", -1, -1, 1 << 16);
    const bool once = args.flag("--once");

    // The setup is declared before the session, so the session, which points into it, is destroyed
    // first.
    PlayerSetup setup;
    PlaySession session(setup, options, out);
    try {
        // The song is loaded and checked against the role choices and any paper strip or cylinder
        // before an output is opened, so a bad file never opens a MIDI port.
        session.player().LoadByName(args.file());
        checkRoleChoices(options.arrangement.roleChoices, session.player().Song().trackListCount());
        if (options.paperStrip)
            checkCanLayOut(session.player().Song());
        if (options.cylinder)
            checkCanPin(session.player().Song());
    } catch (const MidiReadError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    } catch (const StripError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    }
    if (!setup.openOutput(deviceId, out))
        return 1;

    const InterruptSignals signals;
    const char* reason = session.play(once, signals);
    // A stop while setting up leaves the play list empty too; only a Play that got to the end of
    // its flow tells of an empty arrangement.
    if (reason != kInterrupted && session.player().PlayList().count() == 0)
        warnEmptyArrangement(args.file(), options.arrangement.size);
    out << "stopped " << reason << std::endl;
    // An interrupted play maps the received signal to its status through interruptedStatus; any
    // other stop is success.
    return reason == kInterrupted ? interruptedStatus(signals.received()) : 0;
}

int renderCommand(const Args& args, std::ostream& out) {
    const auto target = args.value("-o");
    if (!target)
        throw UsageError{"render needs -o OUT.wav"};
    RenderOptions render;
    // Without --soundfont the result of searching the standard sound fonts is used.
    render.soundFont = args.value("--soundfont").value_or(findSoundFont(standardSoundFonts()));
    // The rate defaults to 44100 and stays within 8000 to 96000.
    render.sampleRate = args.integer("--rate", 44100, 8000, 96000);
    ArrangementOptions options = arrangementOptions(sizeOption(args), args);
    addPerformanceOptions(options, args);
    // Loading, rendering and writing run inside reportingFileErrors, where the FileWriteError the
    // writer below may throw is reported.
    return reportingFileErrors(out, [&] {
        const PlayedMechanism mechanism = playedMechanismOption(args);
        SongRender song(args.file(), options, render, mechanism.paperStrip, mechanism.cylinder);
        checkRoleChoices(options.roleChoices, song.trackCount());
        // A song that failed to render is reported before any empty-arrangement warning, and
        // nothing is written.
        if (!song.error().empty()) {
            out << "error " << song.error() << '\n';
            return 1;
        }
        if (song.silent())
            warnEmptyArrangement(args.file(), options.size);
        return writeOutput(*target,
                           [&](OutputFile& file, const std::function<bool()>& interrupted) {
                               const RenderResult written = song.writeTo(file, interrupted);
                               // Reported as every command reports a file it cannot write.
                               if (!written.ok())
                                   throw FileWriteError(written.error);
                               // A stopped render returns false, so writeOutput gives up on the
                               // file.
                               return !written.stopped;
                           });
    });
}

}  // namespace qz::cli
