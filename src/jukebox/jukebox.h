// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The jukebox: plays its queue one song after another through the player's play flow. Everything
// here runs on the window thread; the song-end notification reaches it only after it has been
// handed over from the sequencer's timer thread.

#include <chrono>
#include <string>

#include "jukebox/jukebox_queue.h"

namespace qz {

/// What the jukebox needs of the player. The player implements it; the jukebox never calls it
/// from another thread.
class JukeboxHost {
  public:
    virtual ~JukeboxHost() = default;

    /// Loads the MIDI file at `path` as the current song unless it is the song already loaded.
    /// Returns 0 then, or -1 after a failed read whose error the player has shown.
    virtual int LoadByName(const std::string& path) = 0;
    /// The play flow with the jukebox as its originator: one pass, and the song-end notification
    /// at its natural end.
    virtual void PlayFromJukebox() = 0;
    virtual void StopClick() = 0;
    /// True while a song plays, and also while a Play is being set up and while a finished song's
    /// end is on its way to the jukebox, so that the jukebox never looks idle in those moments.
    virtual bool isPlaying() const = 0;
    /// The current song's file path, as it was loaded.
    virtual std::string songPath() const = 0;
    /// The current song's title (its first track's name, or the file name without extension).
    virtual std::string songTitle() const = 0;
    /// Arms the one-shot start timer: `kStartDelay` from now the player calls
    /// `Jukebox::Timer1Timer` on the window thread. Arming it while it is armed starts it anew.
    virtual void armStartTimer() = 0;
    /// Disarms the start timer: a tick armed before never comes.
    virtual void cancelStartTimer() = 0;
};

class Jukebox {
  public:
    /// The time from loading a song to its Play.
    static constexpr std::chrono::milliseconds kStartDelay{1000};

    explicit Jukebox(JukeboxHost& host) : host_(host) {}
    Jukebox(const Jukebox&) = delete;
    Jukebox& operator=(const Jukebox&) = delete;

    JukeboxQueue& queue() { return queue_; }
    const JukeboxQueue& queue() const { return queue_; }

    /// Loads entry 0 and arms the start timer: returns 0. Entries that cannot be loaded are removed
    /// on the way, each after its own error message; returns -1 once the queue is empty.
    int StartHead();
    /// Start: `StartHead`.
    void ActionPlayJukeExecute() { StartHead(); }
    /// The advance after a jukebox song has ended: removes entry 0, then `StartHead`.
    void PlayNext();
    /// Skip: stops the song, removes entry 0, then `StartHead`.
    void ActionSkipExecute();
    /// The start timer has fired: plays the loaded song once. When something plays meanwhile, or
    /// another song has been loaded since, it is left alone, so the play list is never refilled
    /// under a playing sequencer and no other song passes for the queue's.
    void Timer1Timer();
    /// The end of a single pass, handed over to the window thread: advances when the queue holds
    /// an entry.
    void SongEnded();

    /// The music box's own Play (its Play or Stop key, the media keys' Play/Pause). While the head
    /// waits for the start timer the queue counts as playing, so the press stops it, as Stop does,
    /// and returns true. Otherwise it returns false and leaves the Play to the player.
    bool playPressed();
    /// The music box's own Stop button: stops what plays and ends the wait for the start timer, so
    /// the loaded song does not start.
    void stopPressed();

    /// Whether the head is loaded and waits for the start timer to play it: the second after Start
    /// and between two songs.
    bool waiting() const;
    /// Whether the head is the song that plays or waits to play, as the list marks it.
    bool headPlays() const;

    /// The status line. While something plays: "Playing " + the current song's file name + " <" +
    /// its title + ">"; while the head waits: "Next: " + its title + " in 1 s"; once a queue has
    /// played to its end: "End of queue"; empty otherwise.
    std::string statusText() const;
    /// The enabled state of the window's actions now.
    JukeboxActions enabledActions() const;

  private:
    /// `StartHead` after a song has gone: when the queue has run out, that is told.
    void startNext();

    JukeboxHost& host_;
    JukeboxQueue queue_;
    bool waiting_ = false;   // the start timer is armed for the head
    bool finished_ = false;  // the queue ran out after a song, and nothing was started since
};

}  // namespace qz
