// SPDX-License-Identifier: GPL-3.0-or-later
// list, scan and jukebox: what the jukebox's Load List and a drop on its window put into the
// queue, and the jukebox playing a queue to its end.

#include <ostream>
#include <stdexcept>

#include "app/player_jukebox.h"
#include "cli/commands.h"
#include "cli/interrupt_signals.h"
#include "cli/play_support.h"
#include "jukebox/folder_scan.h"
#include "jukebox/given_paths.h"
#include "jukebox/jukebox_queue.h"
#include "jukebox/list_file.h"

namespace qz::cli {

namespace {

/// Queues one item of the command line as the player takes a path given to it: a folder as a
/// drop adds it, a list file as Load List reads it, any other path as the Add dialog adds it. What
/// cannot be queued is reported.
void queueItem(const std::string& item, JukeboxQueue& queue, std::ostream& out) {
    try {
        addGivenPath(item, queue, MissingPath::Queue);
    } catch (const std::runtime_error& e) {
        out << "error " << e.what() << '\n';
    }
}

/// Plays the queue as the jukebox does after Start, on an event loop of its own, until the queue
/// is played out, nothing can go on, or Ctrl-C.
class JukeboxSession {
  public:
    JukeboxSession(PlayerSetup& setup, const PlayOptions& options, std::ostream& out)
        : setup_(setup), options_(options), out_(out) {
        setup_.timer.setOnTick([this] { springTick(); });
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
        watchForInterrupt(setup_.loop, signals, setup_.messages, out_, [this] {
            interrupted_ = true;
            jukebox_.stopPressed();
        });
        setup_.loop.runUntil([this] { return interrupted_ || nothingToWaitFor(); });
        printMessages(setup_.messages, out_);
        if (interrupted_)
            return "interrupted";
        if (queue().empty())
            return "end of queue";
        return springSpent_ ? "spring spent" : "nothing plays";
    }

  private:
    bool nothingToWaitFor() const { return !setup_.player.isPlaying() && !jukebox_.startPending(); }

    void springTick() {
        setup_.player.Timer1Timer(options_);
        if (!setup_.player.isPlaying())
            springSpent_ = true;
    }

    PlayerSetup& setup_;
    const PlayOptions& options_;
    std::ostream& out_;
    PlayerJukebox jukebox_{setup_.player, setup_.loop, [this] { return options_; },
                           [this](const std::string&, const std::string& message) {
                               out_ << "error " << message << '\n';
                           }};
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
    bool failed = false;
    const int count = addDroppedPaths(args.positionals(), queue, [&](const std::string& message) {
        out << "error " << message << '\n';
        failed = true;
    });
    for (std::size_t i = 0; i < queue.count(); ++i) out << queue.entry(i) << '\n';
    out << "count " << count << '\n';
    return failed ? 1 : 0;
}

int jukeboxCommand(const Args& args, std::ostream& out) {
    if (args.positionals().empty())
        throw UsageError{"jukebox needs at least one ITEM"};
    const PlayOptions options = playOptions(args);
    const int deviceId = args.integer("--device", -1, -1, 1 << 16);

    PlayerSetup setup;
    JukeboxSession session(setup, options, out);
    for (const std::string& item : args.positionals()) queueItem(item, session.queue(), out);
    if (!setup.openOutput(deviceId, out))
        return 1;

    const InterruptSignals signals;
    const std::string reason = session.play(signals);
    out << "stopped " << reason << std::endl;
    if (signals.received() != 0)
        return interruptedStatus(signals.received());
    return session.songsPlayed() > 0 ? 0 : 1;
}

}  // namespace qz::cli
