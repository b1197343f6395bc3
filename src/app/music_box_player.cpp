#include "app/music_box_player.h"

#include <chrono>

#include "playback/sequencer.h"
#include "playback/timer_service.h"
#include "song/smf_reader.h"

namespace qz {

namespace {

constexpr std::chrono::milliseconds kResetSettleTime{100};
constexpr std::chrono::milliseconds kSetupPollInterval{50};

}  // namespace

MusicBoxPlayer::MusicBoxPlayer(Sequencer& sequencer, RunDownTimer& timer, SoundEffects& sounds)
    : sequencer_(sequencer), timer_(timer), sounds_(sounds) {}

MusicBoxPlayer::~MusicBoxPlayer() {
    sequencer_.setOnSongEnd(nullptr);
    sequencer_.Stop();
}

void MusicBoxPlayer::LoadByName(const std::string& path) {
    if (songLoaded_ && path == song_->path) return;
    songLoaded_ = false;
    // The play list refers to the notes that reading is about to destroy.
    PlayList().releaseOwnedEvents();
    load(*song_, path);
    songLoaded_ = true;
    roles_ = classifyTracks(*song_);
}

void MusicBoxPlayer::runResetPass() {
    midiTrack& list = PlayList();
    list.add(&song_->gmSystemOn);  // the song owns it; the list only refers to it
    sequencer_.Start(&list, false, false);
    TimerService::sleep(kResetSettleTime);
    list.releaseOwnedEvents();
}

void MusicBoxPlayer::runSetupPass(int size) {
    midiTrack& list = PlayList();
    buildSetup(list, roles_.channelRoles, size);
    sequencer_.Start(&list, false, false);
    // The set-up pass lasts a fraction of a second; Play waits for it so that every channel has
    // its sound before the first note.
    while (sequencer_.IsPlaying()) TimerService::sleep(kSetupPollInterval);
    list.deleteAllEvents();
}

void MusicBoxPlayer::PlayClick(const PlayOptions& options, bool fromJukebox) {
    // The jukebox may ask for a Play after its song failed to load: there is nothing to play.
    if (!songLoaded_) return;
    sequencer_.setOnSongEnd(nullptr);
    PlayList().releaseOwnedEvents();
    runResetPass();
    runSetupPass(options.arrangement.size);
    arrange(*song_, PlayList(), options.arrangement);
    timer_.setInterval(springInterval(options.springPosition));
    baseTempo_ = baseTempo(*song_, roles_);
    sequencer_.SetTempo(baseTempo_);
    sequencer_.Start(&PlayList(), !fromJukebox, false);
    sequencer_.setOnSongEnd([this] {
        if (songEnded_) songEnded_();
    });
    spring_.ResetSpring();
    if (!options.plutoniumBattery) timer_.setEnabled(true);
    woundWhileStopped_ = false;
}

void MusicBoxPlayer::StopClick() {
    sequencer_.Stop();
    timer_.setEnabled(false);
}

bool MusicBoxPlayer::setTempoFromStrength(std::int32_t strength) {
    return sequencer_.SetTempo(tempoForStrength(baseTempo_, strength)) == 0;
}

void MusicBoxPlayer::Timer1Timer(const PlayOptions& options) {
    std::int32_t strength = 0;
    if (options.vigor && !woundWhileStopped_) {
        // The spring rests through the first chorus, then lets go of its over-wound reserve at once.
        if (sequencer_.PassCount() < 1) return;
        do {
            strength = spring_.StepSpring();
        } while (strength > 100);
    } else {
        strength = spring_.StepSpring();
    }
    if (strength == 0 || !setTempoFromStrength(strength)) StopClick();
}

void MusicBoxPlayer::WindClick() {
    sounds_.play("soundWIND");
    spring_.WindSpring();
    midiTrack& list = PlayList();
    if (sequencer_.IsPlaying() || list.count() == 0) return;
    setTempoFromStrength(spring_.StepSpring());
    // A single pass that ended by itself has nothing left to resume; the box then plays the song
    // again from its start.
    const bool resume = sequencer_.PlayPosition() < list.count();
    sequencer_.Start(&list, true, resume);
    timer_.setEnabled(true);
    woundWhileStopped_ = true;
}

}  // namespace qz
