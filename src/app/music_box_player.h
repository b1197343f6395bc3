#pragma once

// The music box without its window: the song, its roles, the play list, the spring and the play
// flow of Play, Stop, Rewind and the spring's run-down tick. The main window and the command-line
// tool both drive it; everything here runs on one thread (the window thread), except the song-end
// hook, which the sequencer calls on its timer thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/spring.h"
#include "arrange/arrangement.h"
#include "arrange/arrangement_options.h"
#include "arrange/track_roles.h"
#include "song/song.h"

namespace qz {

class Sequencer;

/// What a Play reads from the option dialog.
struct PlayOptions {
    ArrangementOptions arrangement;
    int springPosition = 2;          // the "Spring" track bar: 0 "Poor" to 4 "Long Life"
    bool vigor = false;              // "Vigor while first chorus"
    bool plutoniumBattery = false;   // the spring never runs down
};

/// The spring's run-down timer as the play flow sees it; the window supplies a window timer.
class RunDownTimer {
public:
    virtual ~RunDownTimer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

/// Plays the program's sound effects by name ("soundWIND", ...), asynchronously.
class SoundEffects {
public:
    virtual ~SoundEffects() = default;
    virtual void play(std::string_view name) = 0;
};

class MusicBoxPlayer {
public:
    MusicBoxPlayer(Sequencer& sequencer, RunDownTimer& timer, SoundEffects& sounds);
    /// Stops playback before the play list and the song go, so no callback runs on freed notes.
    ~MusicBoxPlayer();
    MusicBoxPlayer(const MusicBoxPlayer&) = delete;
    MusicBoxPlayer& operator=(const MusicBoxPlayer&) = delete;

    /// Reads the file as the current song and classifies it; the same file again changes nothing.
    /// Raises `MidiReadError` when the file cannot be read (the song is then not loaded).
    void LoadByName(const std::string& path);

    /// The play flow: reset message, set-up pass, arrangement, base tempo, start, spring. A Play
    /// from the jukebox plays one pass and then calls the song-end hook; any other repeats.
    void PlayClick(const PlayOptions& options, bool fromJukebox);
    /// Stops the sequencer (silencing every channel) and the spring.
    void StopClick();
    /// One step of the spring's run-down; called by the run-down timer.
    void Timer1Timer(const PlayOptions& options);
    /// Rewind: winds the spring and, when the music has stopped, lets it play on.
    void WindClick();

    /// Called on the timer thread when a single pass has ended (the jukebox's next song).
    void setSongEnded(std::function<void()> hook) { songEnded_ = std::move(hook); }

    midiSong& Song() { return *song_; }
    const SongRoles& roles() const { return roles_; }
    bool SongLoaded() const { return songLoaded_; }
    /// The play list; empty until the first Play.
    midiTrack& PlayList() { return playList_->list(); }
    std::int32_t BaseTempo() const { return baseTempo_; }
    bool WoundWhileStopped() const { return woundWhileStopped_; }
    TSpring& Spring() { return spring_; }
    /// Receives the notes the reader repairs; may be null.
    void setLog(LogSink* log) { song_->log = log; }

private:
    void runResetPass();
    void runSetupPass(int size);
    bool setTempoFromStrength(std::int32_t strength);

    Sequencer& sequencer_;
    RunDownTimer& timer_;
    SoundEffects& sounds_;
    std::function<void()> songEnded_;

    std::unique_ptr<midiSong> song_ = std::make_unique<midiSong>();
    // Declared after the song: it refers to the song's notes and must go first.
    std::unique_ptr<PlayListOwner> playList_ = std::make_unique<PlayListOwner>(*song_);
    SongRoles roles_;
    bool songLoaded_ = false;
    std::int32_t baseTempo_ = 500000;
    bool woundWhileStopped_ = false;
    TSpring spring_;
};

}  // namespace qz
