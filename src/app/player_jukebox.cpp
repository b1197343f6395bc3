#include "app/player_jukebox.h"

#include <utility>

#include "song/read_error.h"

namespace qz {

PlayerJukebox::PlayerJukebox(MusicBoxPlayer& player, EventLoop& loop,
                             std::function<PlayOptions()> options,
                             std::function<void(const std::string&)> showError)
    : player_(player), loop_(loop), options_(std::move(options)), showError_(std::move(showError)) {
    player_.setSongEnded([this] { jukebox_.SongEnded(); });
}

PlayerJukebox::~PlayerJukebox() {
    player_.setSongEnded(nullptr);
}

int PlayerJukebox::LoadByName(const std::string& path) {
    try {
        player_.LoadByName(path);
        return 0;
    } catch (const MidiReadError& e) {
        showError_(e.what());
        return -1;
    }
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
    startPending_ = true;
    loop_.postAfter(Jukebox::kStartDelay,
                    [self = std::weak_ptr(self_), generation = ++timerGeneration_] {
                        const auto alive = self.lock();
                        if (!alive || (*alive)->timerGeneration_ != generation)
                            return;
                        (*alive)->startPending_ = false;
                        (*alive)->jukebox_.Timer1Timer();
                    });
}

}  // namespace qz
