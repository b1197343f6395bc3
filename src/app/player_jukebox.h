#pragma once

// The jukebox on the music box player: its songs load and play through the player's play flow,
// its start timer runs on the player's event loop, and a single pass's end moves it on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/event_loop.h"
#include "app/music_box_player.h"
#include "jukebox/jukebox.h"

namespace qz {

class PlayerJukebox final : private JukeboxHost {
  public:
    /// `options` gives what each of the jukebox's Plays reads from the option dialog; `showError`
    /// shows the user why a song could not be loaded. The player and the loop must outlive this.
    /// Takes the player's song-ended hook.
    PlayerJukebox(MusicBoxPlayer& player, EventLoop& loop, std::function<PlayOptions()> options,
                  std::function<void(const std::string&)> showError);
    /// Gives the player's song-ended hook back; a start timer still armed does nothing.
    ~PlayerJukebox() override;
    PlayerJukebox(const PlayerJukebox&) = delete;
    PlayerJukebox& operator=(const PlayerJukebox&) = delete;

    Jukebox& jukebox() { return jukebox_; }
    const Jukebox& jukebox() const { return jukebox_; }
    /// Whether a song has been loaded and waits for the start timer.
    bool startPending() const { return startPending_; }
    /// Called with the song's path when the start timer plays it.
    void setSongStarting(std::function<void(const std::string&)> hook) {
        songStarting_ = std::move(hook);
    }

  private:
    int LoadByName(const std::string& path) override;
    void PlayFromJukebox() override;
    void StopClick() override;
    bool isPlaying() const override;
    std::string songPath() const override;
    std::string songTitle() const override;
    void armStartTimer() override;

    MusicBoxPlayer& player_;
    EventLoop& loop_;
    std::function<PlayOptions()> options_;
    std::function<void(const std::string&)> showError_;
    std::function<void(const std::string&)> songStarting_;
    Jukebox jukebox_{*this};
    bool startPending_ = false;
    // Arming the timer anew voids the tick armed before; a tick never runs on a jukebox that has
    // gone.
    std::uint64_t timerGeneration_ = 0;
    std::shared_ptr<PlayerJukebox*> self_ = std::make_shared<PlayerJukebox*>(this);
};

}  // namespace qz
