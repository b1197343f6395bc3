// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The music box without its window: the song, its roles, the play list, the spring and the play
// flow of Play, Stop, Rewind and the spring's run-down tick. The main window and the command-line
// tool both drive it. Everything here runs on the player's thread (the window thread); the
// sequencer's notices reach it through the event loop, and no call here ever waits: the play flow
// goes on from a timer or from the sequencer's notice. Arranging runs aside (`runAside`), since a
// large song takes longer than a frame of the box's moving works: while it does, the song and the
// play list belong to the arrangement, and nothing here touches them until it is done.
//
// Errors in the app layer: it turns the core's and playback's results into what the player does,
// and what the user must know goes to whoever drives it, the window or the command line: through
// the sinks they supply (playback's `MessageSink`, the report of a settings file), or, where the
// caller asked for one thing that could not be done (a song that cannot be read, an export while
// playing), as the core's exception passing up to it. Nothing here prints or shows anything.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/callback_token.h"
#include "app/event_loop.h"
#include "app/play_monitor.h"
#include "app/run_down_timer.h"
#include "app/spring.h"
#include "arrange/arrangement.h"
#include "arrange/arrangement_options.h"
#include "arrange/track_roles.h"
#include "song/song.h"
#include "cylinder/cylinder_fit.h"
#include "strip/strip_fit.h"
#include "strip/strip_view_layout.h"

namespace qz {

class Sequencer;

/// What a Play reads from the option dialog.
struct PlayOptions {
    ArrangementOptions arrangement;
    int springPosition = 2;         // the "Spring" track bar: 0 "Poor" to 4 "Long Life"
    bool vigor = false;             // "Vigor while first chorus"
    bool plutoniumBattery = false;  // the spring never runs down
    /// A paper-strip mechanism in place of the cylinder: Play then plays what its strip holds,
    /// the arrangement fitted to its comb (`replaceWithStripNotes`).
    std::optional<PaperStripBox> paperStrip;
    /// A crank turns the box instead of a spring (a paper-strip box has none): the song plays at
    /// its base tempo until stopped, and Wind winds nothing; it only plays on after a stop.
    bool crank = false;
    /// A cylinder movement's comb in place of the cylinder: Play then plays one turn of the drum
    /// printed for it, exactly its pins (`replaceWithCylinderNotes`).
    std::optional<CylinderBox> cylinder;
    /// Where the song starts, in seconds of the arranged song at the chosen speed; 0 for its
    /// first note. Later passes start from the top.
    double fromSeconds = 0;
    /// A passage that repeats while the spring runs, in the same seconds (from, to); not in a
    /// single pass.
    std::optional<std::pair<double, double>> loopSeconds;
    /// The same in ticks of the play list, as a view points at them; before the seconds.
    std::optional<std::int32_t> fromTick;
    std::optional<std::pair<std::int32_t, std::int32_t>> loopTicks;
};

/// Plays the program's sound effects by name ("soundWIND", ...), asynchronously.
class SoundEffects {
  public:
    virtual ~SoundEffects() = default;
    virtual void play(std::string_view name) = 0;
};

/// The linear volume (0-1) at which the sound effects play beside the music at the volume control's
/// `percent`: as loud as the music box's loudest moments, and turned down with it. The recordings
/// peak at full scale, some 8 dB above what the synthesizer gives a song at full volume.
double soundEffectVolume(int percent);

class MusicBoxPlayer {
  public:
    /// The sequencer, the loop, the timer and the sounds must outlive the player.
    MusicBoxPlayer(Sequencer& sequencer, EventLoop& loop, RunDownTimer& timer,
                   SoundEffects& sounds);
    /// Stops playback before the play list and the song go, so no callback runs on freed notes.
    ~MusicBoxPlayer();
    MusicBoxPlayer(const MusicBoxPlayer&) = delete;
    MusicBoxPlayer& operator=(const MusicBoxPlayer&) = delete;

    /// Reads the file as the current song and classifies it; the same file again changes nothing.
    /// Whatever plays is stopped once the file has been read, without a song-end notice; an
    /// arrangement still being made of the last song finishes on that song, which goes when it is
    /// done. Raises `MidiReadError` when the file cannot be read: the song loaded before, if any,
    /// then stays loaded and whatever plays plays on.
    void LoadByName(const std::string& path);

    /// The play flow: reset message, 100 ms later the set-up pass, and when that has gone out the
    /// arrangement (made aside), base tempo, start and spring. Returns at once; the flow goes on
    /// from the event loop. A Play from the jukebox plays one pass and then calls the song-end
    /// hook; any other repeats. Does nothing without a song or while something plays; waits while
    /// the output opens or an earlier arrangement is still being made.
    void PlayClick(const PlayOptions& options, bool fromJukebox);
    /// Stops the sequencer (silencing every channel) and the spring; a Play still setting up ends
    /// there and nothing plays.
    void StopClick();
    /// One step of the spring's run-down; called by the run-down timer.
    void Timer1Timer(const PlayOptions& options);
    /// Rewind: winds the spring and, when the music has stopped, lets it play on.
    void WindClick();
    /// While the song plays, goes on from `tick` of the play list at once (the notes sounding
    /// are silenced); does nothing otherwise.
    void seekTo(std::int32_t tick);
    /// The passage (from, to ticks of the play list) that repeats from now on, and in every
    /// Play of this song that names none; none ends it. A load forgets it.
    void setLoop(std::optional<std::pair<std::int32_t, std::int32_t>> ticks);
    /// Ticks of the play list at `seconds` of the arranged song at `speedPercent`, and back.
    std::int32_t tickAtSeconds(double seconds, int speedPercent) const;
    double secondsAtTick(std::int32_t tick, int speedPercent) const;
    /// While the output is still being opened, a Play waits for it (and counts as playing, so it
    /// can be stopped); once it is no longer opening, the waiting Play goes on.
    void setOutputOpening(bool opening);

    /// The arrangement as a Standard MIDI File, for taking it to a sequencer: arranges the song
    /// into the play list, adds the set-up of every channel that has a role and writes the list as
    /// the one track of a song of the same division; with `withTempo` it starts with the base
    /// tempo, so that it plays at the music box's speed anywhere. Raises `std::runtime_error`
    /// while playing or arranging.
    ByteSink exportMusicBox(const ArrangementOptions& options, bool withTempo);
    /// The song's strip for `box`: arranges the song into the play list as Play would and fits it
    /// to the comb. Raises `std::runtime_error` while playing or arranging, `StripError` for a
    /// song that cannot be laid out.
    PaperStrip makePaperStrip(const ArrangementOptions& options, const PaperStripBox& box);
    /// As `makePaperStrip`, the drum to print for the comb of `box`.
    Cylinder makeCylinder(const ArrangementOptions& options, const CylinderBox& box);

    /// Whether the box counts as playing for the actions: from Play until its flow has started the
    /// song, while the sequencer plays, and while the end of a single pass is on its way to the
    /// song-end hook (so that nothing looks idle before the jukebox has moved on).
    bool isPlaying() const;
    /// Whether a Play has yet to start its song: it waits for the output, sends its reset and
    /// set-up, or arranges.
    bool isSettingUp() const { return stage_ != Stage::Idle; }
    /// Whether a Wind would play on: the box is stopped with a play list left, and no arrangement
    /// is being made of it.
    bool canPlayOn() const;
    /// Whether Wind does anything: a song is loaded for the spring to drive, or one plays.
    bool canWind() const { return songLoaded_ || isPlaying(); }
    /// Whether an arrangement is being made aside, for a Play or to be shown.
    bool isArranging() const { return job_ != nullptr; }

    /// Called on the player's thread when a single pass has ended by itself (the jukebox's next
    /// song); also when a single pass had nothing to play. Never after a Stop or a load.
    void setSongEnded(std::function<void()> hook) { songEnded_ = std::move(hook); }
    /// Called on the player's thread whenever `isPlaying` may have changed.
    void setStateChanged(std::function<void()> hook) { stateChanged_ = std::move(hook); }

    /// What the sequencer sent of the arranged song, on the player's thread.
    PlayMonitor& monitor() { return monitor_; }
    /// The fate of every note in the last arrangement; empty until a song has been arranged.
    const ArrangementReport& arrangementReport() const { return report_; }
    /// The paper strip the last arrangement plays, when a paper-strip mechanism was chosen.
    const std::optional<StripFit>& stripFit() const { return stripFit_; }
    /// For each note of `stripFit`, the serial of the arranged note it came from.
    const std::vector<std::int32_t>& stripSerials() const { return stripSerials_; }
    /// Renewed by every arrangement and every load, so that a view knows when to lay out anew.
    std::uint64_t arrangementNumber() const { return arrangementNumber_; }
    /// Whether each arrangement is also laid out for the views (`shownLayout`), aside with it.
    void setLaysOutForViews(bool on) { laysOutForViews_ = on; }
    /// The last arrangement as the views show it; empty until a song has been arranged, or when
    /// nothing is laid out for views.
    std::shared_ptr<const StripViewLayout> shownLayout() const { return layout_; }
    /// Arranges the loaded song aside as the next Play would, to show it before it plays; the state
    /// hook tells when it is there. Does nothing while playing or arranging, or when the last
    /// arrangement of this song used the same options. A new arrangement empties the play list, as
    /// an export does: a Wind then has nothing to resume.
    void arrangeForView(const PlayOptions& options);

    midiSong& Song() { return *song_; }
    /// The roles the last Play, view, export or strip was made with: classification's with the
    /// listener's choices on top.
    const SongRoles& roles() const { return roles_; }
    /// The roles classification gave the loaded song.
    const SongRoles& classifiedRoles() const { return classifiedRoles_; }
    bool SongLoaded() const { return songLoaded_; }
    /// The play list; empty until the first Play. While `isArranging` it belongs to the
    /// arrangement.
    midiTrack& PlayList() { return playList_->list(); }
    std::int32_t BaseTempo() const { return baseTempo_; }
    bool WoundWhileStopped() const { return woundWhileStopped_; }
    Clockwork& Spring() { return spring_; }
    /// Receives the notes the reader repairs; may be null.
    void setLog(LogSink* log);

  private:
    enum class Stage { Idle, Waiting, Resetting, SettingUp, Arranging };
    struct ArrangementJob;

    void startSetupPass();
    void startArrangement();
    /// Arranges into the play list aside, keeping the report and the strip for the views;
    /// `arranged` follows on the loop.
    void arrangeAside(const PlayOptions& options);
    void arranged(const std::shared_ptr<ArrangementJob>& job);
    /// The rest of a Play once its arrangement is there: base tempo, start and spring.
    void startArrangedSong();
    /// A Play that waited for the output or for an earlier arrangement goes on, if it can now.
    void goOnWithWaitingPlay();
    /// `song` (a new, empty one when null) and an empty play list; the old ones go now, or with
    /// the arrangement that still works on them.
    void replaceSong(std::unique_ptr<midiSong> song = nullptr);
    /// Ends a Play that is still setting up and empties the play list of what it put there.
    void abandonSetup();
    /// Runs `step` on the loop later, unless the flow it belongs to has been stopped meanwhile.
    EventLoop::Task continuation(void (MusicBoxPlayer::*step)());
    /// The sequencer's song-end hook for the pass started now: hands the notice to the loop.
    std::function<void()> songEndNotice(void (MusicBoxPlayer::*step)());
    void passEnded();
    void changed();
    bool setTempoFromStrength(std::int32_t strength, int speedPercent);
    /// Gives the song's tracks the listener's roles on top of classification's. Only while no
    /// arrangement works on the song.
    void chooseRoles(const RoleChoices& choices);

    Sequencer& sequencer_;
    EventLoop& loop_;
    RunDownTimer& timer_;
    SoundEffects& sounds_;
    std::function<void()> songEnded_;
    std::function<void()> stateChanged_;

    LogSink* log_ = nullptr;
    std::unique_ptr<midiSong> song_ = std::make_unique<midiSong>();
    // Declared after the song: it refers to the song's notes and must go first.
    std::unique_ptr<PlayListOwner> playList_ = std::make_unique<PlayListOwner>(*song_);
    // The arrangement being made aside, if any: one at a time, since each works on the song and
    // the play list.
    std::shared_ptr<ArrangementJob> job_;
    SongRoles roles_;
    SongRoles classifiedRoles_;
    bool songLoaded_ = false;
    std::int32_t baseTempo_ = 500000;
    bool woundWhileStopped_ = false;
    Clockwork spring_;
    PlayMonitor monitor_{loop_};
    ArrangementReport report_;
    std::optional<StripFit> stripFit_;
    std::vector<std::int32_t> stripSerials_;
    std::uint64_t arrangementNumber_ = 0;
    bool laysOutForViews_ = false;
    std::shared_ptr<const StripViewLayout> layout_ = std::make_shared<const StripViewLayout>();
    bool arrangedSinceLoad_ = false;
    // What the last arrangement was made with; a Play's spring options do not change it.
    ArrangementOptions arrangedWith_;
    std::optional<PaperStripBox> arrangedStrip_;
    std::optional<CylinderBox> arrangedCylinder_;

    std::optional<std::pair<std::int32_t, std::int32_t>> markedLoop_;  // as a view marked it
    Stage stage_ = Stage::Idle;
    bool outputOpening_ = false;
    PlayOptions flowOptions_;  // what the Play under way was given
    bool flowFromJukebox_ = false;
    bool awaitingSongEnd_ = false;  // a single pass plays, or its end is on its way
    // Every Play, Stop and load renews it: a notice or timer of an earlier flow is void, and none
    // runs on a player that has gone.
    CallbackToken flow_;
    // Never renewed: an arrangement's end always comes back to the player, unless it has gone.
    CallbackToken lifetime_;
};

}  // namespace qz
