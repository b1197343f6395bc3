// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The jukebox on the music box player: its songs load and play through the player's play flow,
// its start timer runs on the player's event loop, and a single pass's end moves it on. The
// desktop player's jukebox window and the command-line jukebox both run this one host.

#include <functional>
#include <string>

#include "app/callback_token.h"
#include "app/event_loop.h"
#include "app/music_box_player.h"
#include "jukebox/jukebox.h"

namespace qz {

class PlayerJukebox final : private JukeboxHost {
  public:
    /// Shows the user why the song at `path` could not be loaded: `message` is the reader's own.
    using LoadErrorHook = std::function<void(const std::string& path, const std::string& message)>;

    /// `options` gives what each of the jukebox's Plays reads from the option dialog; `showError`
    /// shows the user why a song could not be loaded. The player and the loop must outlive this.
    /// Takes the player's song-ended hook.
    PlayerJukebox(MusicBoxPlayer& player, EventLoop& loop, std::function<PlayOptions()> options,
                  LoadErrorHook showError);
    /// Gives the player's song-ended hook back; a start timer still armed does nothing.
    ~PlayerJukebox() override;
    PlayerJukebox(const PlayerJukebox&) = delete;
    PlayerJukebox& operator=(const PlayerJukebox&) = delete;

    Jukebox& jukebox() { return jukebox_; }
    const Jukebox& jukebox() const { return jukebox_; }
    /// Whether a song has been loaded and waits for the start timer.
    bool startPending() const { return jukebox_.waiting(); }

    /// The music box's Play: the player's Play, which repeats. In the wait before a queued song the
    /// box counts as playing, so Play (Space, the media keys' Play/Pause) stops the queue there.
    void playPressed();
    /// The music box's Stop button: stops what plays, and a queued song waiting to play.
    void stopPressed() { jukebox_.stopPressed(); }
    /// Whether the music box's Stop has anything to stop: something plays, or the queue's next
    /// song waits its second.
    bool canStop() const { return player_.isPlaying() || jukebox_.waiting(); }
    /// Whether the music box's Play would start a song: one is loaded and nothing plays or waits.
    bool canPlay() const { return player_.SongLoaded() && !canStop(); }

    /// Called with the song's path when the start timer plays it.
    void setSongStarting(std::function<void(const std::string&)> hook) {
        songStarting_ = std::move(hook);
    }
    /// Called after the jukebox has loaded a song into the player.
    void setSongLoaded(std::function<void()> hook) { songLoaded_ = std::move(hook); }
    /// Called on the loop's thread when the jukebox has moved on by itself: a song's end took the
    /// next one, or the start timer fired.
    void setChanged(std::function<void()> hook) { changed_ = std::move(hook); }

  private:
    int LoadByName(const std::string& path) override;
    void PlayFromJukebox() override;
    void StopClick() override;
    bool isPlaying() const override;
    std::string songPath() const override;
    std::string songTitle() const override;
    void armStartTimer() override;
    void cancelStartTimer() override;

    void changed();

    MusicBoxPlayer& player_;
    EventLoop& loop_;
    std::function<PlayOptions()> options_;
    LoadErrorHook showError_;
    std::function<void(const std::string&)> songStarting_;
    std::function<void()> songLoaded_;
    std::function<void()> changed_;
    Jukebox jukebox_{*this};
    CallbackToken startTimer_;  // renewed by every arming and disarming
};

}  // namespace qz
