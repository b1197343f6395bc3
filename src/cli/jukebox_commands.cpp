// list, scan and jukebox: what the jukebox's Load List and a drop on its window put into the
// queue, and the jukebox playing a queue to its end.

#include <chrono>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "app/music_box_player.h"
#include "app/player_jukebox.h"
#include "app/run_loop.h"
#include "cli/commands.h"
#include "cli/interrupt_signals.h"
#include "cli/play_support.h"
#include "jukebox/folder_scan.h"
#include "jukebox/jukebox_queue.h"
#include "jukebox/list_file.h"
#include "playback/midi_device.h"
#include "playback/output_catalog.h"
#include "playback/sequencer.h"
#include "playback/synth_output.h"
#include "playback/timer_service.h"

namespace qz::cli {

namespace {

/// Queues one item of the command line: a folder as a drop adds it, a list file as Load List
/// reads it, any other path as the Add dialog adds it. A list that cannot be read is reported.
void queueItem(const std::string& item, JukeboxQueue& queue, std::ostream& out) {
    std::error_code ec;
    if (std::filesystem::is_directory(item, ec)) {
        addDroppedPaths({item}, queue);
    } else if (isListFilePath(item)) {
        try {
            for (std::string& entry : readListFile(item)) queue.append(std::move(entry));
        } catch (const ListFileError& e) {
            out << "error " << e.what() << '\n';
        }
    } else {
        queue.append(item);
    }
}

/// Plays the queue as the jukebox does after Start, on an event loop of its own, until the queue
/// is played out, nothing can go on, or Ctrl-C.
class JukeboxSession {
  public:
    JukeboxSession(Sequencer& sequencer, QueuedMessages& messages, const PlayOptions& options,
                   std::ostream& out)
        : messages_(messages),
          options_(options),
          out_(out),
          player_(sequencer, loop_, timer_, sounds_) {
        timer_.setOnTick([this] { springTick(); });
        jukebox_.setSongStarting([this](const std::string& path) {
            ++songsPlayed_;
            out_ << "song " << path << std::endl;
        });
    }

    JukeboxQueue& queue() { return jukebox_.jukebox().queue(); }
    int songsPlayed() const { return songsPlayed_; }

    /// Returns why playback stopped.
    const char* play(const InterruptSignals& signals) {
        jukebox_.jukebox().ActionPlayJukeExecute();
        watchForInterrupt(loop_, signals, messages_, out_, [this] {
            interrupted_ = true;
            player_.StopClick();
        });
        loop_.runUntil([this] { return interrupted_ || nothingToWaitFor(); });
        printMessages(messages_, out_);
        if (interrupted_)
            return "interrupted";
        if (queue().empty())
            return "end of queue";
        return springSpent_ ? "spring spent" : "nothing plays";
    }

  private:
    bool nothingToWaitFor() const { return !player_.isPlaying() && !jukebox_.startPending(); }

    void springTick() {
        player_.Timer1Timer(options_);
        if (!player_.isPlaying())
            springSpent_ = true;
    }

    QueuedMessages& messages_;
    const PlayOptions& options_;
    std::ostream& out_;
    RunLoop loop_;
    LoopTimer timer_{loop_};
    NoSounds sounds_;
    MusicBoxPlayer player_;
    PlayerJukebox jukebox_{
        player_, loop_, [this] { return options_; },
        [this](const std::string& message) { out_ << "error " << message << '\n'; }};
    int songsPlayed_ = 0;
    bool springSpent_ = false;
    bool interrupted_ = false;
};

}  // namespace

int listCommand(const Args& args, std::ostream& out) {
    std::vector<std::string> entries;
    try {
        entries = readListFile(args.file());
    } catch (const ListFileError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    }
    for (const std::string& e : entries) out << e << '\n';
    return 0;
}

int scanCommand(const Args& args, std::ostream& out) {
    if (args.positionals().empty())
        throw UsageError{"scan needs at least one PATH"};
    JukeboxQueue queue;
    const int count = addDroppedPaths(args.positionals(), queue);
    for (std::size_t i = 0; i < queue.count(); ++i) out << queue.entry(i) << '\n';
    out << "count " << count << '\n';
    return 0;
}

int jukeboxCommand(const Args& args, std::ostream& out) {
    if (args.positionals().empty())
        throw UsageError{"jukebox needs at least one ITEM"};
    const PlayOptions options = playOptions(args);
    const int deviceId = args.integer("--device", -1, -1, 1 << 16);

    TimerService timers;
    QueuedMessages messages;
    MidiDevice device(makeSystemOutputCatalog(defaultSynthConfig()));
    Sequencer sequencer(device, timers, messages);
    JukeboxSession session(sequencer, messages, options, out);
    for (const std::string& item : args.positionals()) queueItem(item, session.queue(), out);
    if (const DeviceResult opened = device.OpenDevice(deviceId); !opened.ok()) {
        out << "error " << deviceErrorText(opened, deviceId) << '\n';
        return 1;
    }

    const InterruptSignals signals;
    const std::string reason = session.play(signals);
    out << "stopped " << reason << std::endl;
    if (signals.received() != 0)
        return interruptedStatus(signals.received());
    return session.songsPlayed() > 0 ? 0 : 1;
}

}  // namespace qz::cli
