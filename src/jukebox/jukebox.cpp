#include "jukebox/jukebox.h"

namespace qz {

int Jukebox::StartHead() {
    while (!queue_.empty()) {
        if (host_.LoadByName(queue_.entry(0)) == 0) {
            host_.armStartTimer();
            return 0;
        }
        queue_.removeHead();
    }
    return -1;
}

void Jukebox::PlayNext() {
    queue_.removeHead();
    StartHead();
}

void Jukebox::ActionSkipExecute() {
    host_.StopClick();
    queue_.removeHead();
    StartHead();
}

void Jukebox::Timer1Timer() {
    if (host_.isPlaying())
        return;
    host_.PlayFromJukebox();
}

void Jukebox::SongEnded() {
    if (!queue_.empty())
        PlayNext();
}

std::string Jukebox::statusText() const {
    if (!host_.isPlaying())
        return {};
    const std::string path = host_.songPath();
    const std::size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return "Playing " + fileName + " <" + host_.songTitle() + ">";
}

JukeboxActions Jukebox::enabledActions() const {
    return qz::enabledActions(stateOf(queue_, host_.isPlaying()));
}

}  // namespace qz
