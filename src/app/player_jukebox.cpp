// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/player_jukebox.h"

#include <utility>

#include "song/read_error.h"

namespace qz {

PlayerJukebox::PlayerJukebox(MusicBoxPlayer& player, EventLoop& loop,
                             std::function<PlayOptions()> options, LoadErrorHook showError)
    : player_(player), loop_(loop), options_(std::move(options)), showError_(std::move(showError)) {
    // The song's end first moves the jukebox on, then tells the owner through `changed`.
    player_.setSongEnded([this] {
        jukebox_.SongEnded();
        changed();
    });
}

PlayerJukebox::~PlayerJukebox() {
    // Cleared so the player never calls back into a destroyed host.
    player_.setSongEnded(nullptr);
}

void PlayerJukebox::playPressed() {
    // When the jukebox does not take the press, the player's own Play runs, passing false where
    // `PlayFromJukebox` passes true.
    if (!jukebox_.playPressed())
        player_.PlayClick(options_(), false);
}

void PlayerJukebox::changed() {
    if (changed_)
        changed_();
}

int PlayerJukebox::LoadByName(const std::string& path) {
    try {
        // Only a `MidiReadError` is reported and turned into -1; any other exception reaches the
        // caller, and `songLoaded_` runs only on success.
        player_.LoadByName(path);
    } catch (const MidiReadError& e) {
        showError_(path, e.what());
        return -1;
    }
    if (songLoaded_)
        songLoaded_();
    return 0;
}

void PlayerJukebox::PlayFromJukebox() {
    if (songStarting_)
        songStarting_(player_.Song().path);
    player_.PlayClick(options_(), true);
}

void PlayerJukebox::StopClick() {
    player_.StopClick();
}

bool PlayerJukebox::isPlaying() const {
    return player_.isPlaying();
}

std::string PlayerJukebox::songPath() const {
    return player_.Song().path;
}

std::string PlayerJukebox::songTitle() const {
    return player_.Song().title();
}

void PlayerJukebox::armStartTimer() {
    // Renewing drops any start timer armed before, so only the latest one fires;
    // `cancelStartTimer` renews alone to drop it.
    startTimer_.renew();
    loop_.postAfter(Jukebox::kStartDelay, startTimer_.guard([this] {
        jukebox_.Timer1Timer();
        changed();
    }));
}

void PlayerJukebox::cancelStartTimer() {
    startTimer_.renew();
}

}  // namespace qz
