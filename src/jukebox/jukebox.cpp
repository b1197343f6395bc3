// SPDX-License-Identifier: GPL-3.0-or-later
#include "jukebox/jukebox.h"

namespace qz {

namespace {

// Returns the text after the last '/', or the whole path when there is none. For example,
// "/a/b.mid" gives "b.mid".
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Heads that fail to load are removed one by one until one loads. That head then waits for the
// start timer. With an empty queue it returns -1 and leaves waiting_ as it was.
int Jukebox::StartHead() {
    finished_ = false;
    while (!queue_.empty()) {
        if (host_.LoadByName(queue_.entry(0)) == 0) {
            waiting_ = true;
            host_.armStartTimer();
            return 0;
        }
        queue_.removeHead();
    }
    return -1;
}

void Jukebox::startNext() {
    // finished_ is set only when no entry could be loaded.
    if (StartHead() != 0)
        finished_ = true;
}

void Jukebox::PlayNext() {
    queue_.removeHead();
    startNext();
}

void Jukebox::ActionSkipExecute() {
    // Stopping first cancels a pending start timer and stops the song before the head is removed.
    stopPressed();
    queue_.removeHead();
    startNext();
}

void Jukebox::Timer1Timer() {
    // waiting() is read before waiting_ is cleared because it depends on waiting_. It also
    // requires that nothing plays and that the loaded song is still the head.
    const bool play = waiting();
    waiting_ = false;
    if (play)
        host_.PlayFromJukebox();
}

void Jukebox::SongEnded() {
    // With an empty queue nothing happens, and finished_ is not set.
    if (!queue_.empty())
        PlayNext();
}

bool Jukebox::playPressed() {
    // A Play press during the wait acts as Stop.
    if (waiting()) {
        stopPressed();
        return true;
    }
    finished_ = false;
    return false;
}

void Jukebox::stopPressed() {
    finished_ = false;
    if (waiting_) {
        waiting_ = false;
        host_.cancelStartTimer();
    }
    host_.StopClick();
}

bool Jukebox::waiting() const {
    return waiting_ && !host_.isPlaying() && !queue_.empty() && host_.songPath() == queue_.entry(0);
}

bool Jukebox::headPlays() const {
    return (waiting_ || host_.isPlaying()) && !queue_.empty() &&
           host_.songPath() == queue_.entry(0);
}

std::string Jukebox::statusText() const {
    if (host_.isPlaying())
        return "Playing " + fileNameOf(host_.songPath()) + " <" + host_.songTitle() + ">";
    if (waiting()) {
        std::string title = host_.songTitle();
        if (title.empty())
            title = fileNameOf(host_.songPath());
        // kStartDelay of 1000 ms shows as "1".
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kStartDelay);
        return "Next: " + title + " in " + std::to_string(seconds.count()) + " s";
    }
    // finished_ outlives the song only until the next start or stop clears it.
    return finished_ ? "End of queue" : std::string();
}

JukeboxActions Jukebox::enabledActions() const {
    return qz::enabledActions(stateOf(queue_, host_.isPlaying()));
}

}  // namespace qz
