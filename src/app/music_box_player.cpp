// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/music_box_player.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "arrange/arrangement_export.h"
#include "arrange/setup_sequence.h"
#include "playback/group_clock.h"
#include "playback/sequencer.h"
#include "playback/synth_output.h"
#include "song/log_sink.h"
#include "song/smf_reader.h"

namespace qz {

namespace {

// The synthesizer takes a moment to come out of its reset before it hears the set-up.
constexpr std::chrono::milliseconds kResetSettleTime{100};

// The sound effects' loudest 400 ms against a rendered song's at full volume (RMS 1750-2550
// against 760-1150 over the corpus): -8 dB brings them level.
constexpr double kSoundEffectLevel = 0.4;

}  // namespace

double soundEffectVolume(int percent) {
    return kSoundEffectLevel * loudnessShare(percent);
}

/// What an arrangement made aside hands back, and what it keeps alive while it works.
struct MusicBoxPlayer::ArrangementJob {
    PlayOptions options;
    ArrangementReport report;
    std::optional<StripFit> stripFit;
    std::vector<std::int32_t> stripSerials;
    std::shared_ptr<const StripViewLayout> layout;
    std::int32_t baseTempo = 500000;
    std::exception_ptr error;
    // A load or the player's end while the job works hands the song and its play list over to
    // it; the list goes first, as it refers to the song's notes.
    std::unique_ptr<midiSong> retiredSong;
    std::unique_ptr<PlayListOwner> retiredList;
};

MusicBoxPlayer::MusicBoxPlayer(Sequencer& sequencer, EventLoop& loop, RunDownTimer& timer,
                               SoundEffects& sounds)
    : sequencer_(sequencer), loop_(loop), timer_(timer), sounds_(sounds) {
    sequencer_.setGroupObserver(&monitor_);
}

MusicBoxPlayer::~MusicBoxPlayer() {
    sequencer_.setGroupObserver(nullptr);
    sequencer_.setOnSongEnd(nullptr);
    sequencer_.Stop();
    if (job_) {
        replaceSong();  // the arrangement still at work keeps what it works on
    } else {
        abandonSetup();
    }
}

void MusicBoxPlayer::setLog(LogSink* log) {
    log_ = log;
    song_->log = log;
}

void MusicBoxPlayer::replaceSong(std::unique_ptr<midiSong> song) {
    if (job_) {
        job_->retiredList = std::move(playList_);
        job_->retiredSong = std::move(song_);
    } else {
        playList_.reset();
        song_.reset();
    }
    song_ = song ? std::move(song) : std::make_unique<midiSong>();
    song_->log = log_;
    playList_ = std::make_unique<PlayListOwner>(*song_);
}

void MusicBoxPlayer::LoadByName(const std::string& path) {
    if (songLoaded_ && path == song_->path)
        return;
    // Read beside the loaded song, which a file that cannot be read leaves as it was.
    auto song = std::make_unique<midiSong>();
    song->log = log_;
    if (log_ != nullptr)
        log_->readingFile(path);
    load(*song, path);
    // The play list refers to the notes of the song about to go.
    if (isPlaying())
        StopClick();
    flow_.renew();
    replaceSong(std::move(song));
    report_.notes.clear();
    stripFit_.reset();
    stripSerials_.clear();
    layout_ = std::make_shared<const StripViewLayout>();
    arrangedSinceLoad_ = false;
    ++arrangementNumber_;
    markedLoop_.reset();
    songLoaded_ = true;
    classifiedRoles_ = classifyTracks(*song_);
    roles_ = classifiedRoles_;
}

void MusicBoxPlayer::chooseRoles(const RoleChoices& choices) {
    roles_ = applyRoleChoices(*song_, classifiedRoles_, choices);
}

void MusicBoxPlayer::arrangeAside(const PlayOptions& options) {
    auto job = std::make_shared<ArrangementJob>();
    job->options = options;
    job_ = job;
    auto work = [job, &song = *song_, &list = PlayList(), roles = roles_,
                 forPlay = stage_ == Stage::Arranging, layOut = laysOutForViews_] {
        try {
            const PlayOptions& options = job->options;
            // A strip's comb folds the song's own keys itself.
            arrange(
                song, list,
                options.paperStrip ? stripArrangement(options.arrangement) : options.arrangement,
                &job->report);
            if (options.paperStrip) {
                job->stripSerials.reserve(static_cast<std::size_t>(list.count()));
                for (const anyEvent* e : list.events)
                    job->stripSerials.push_back(e != nullptr ? e->serial : -1);
                job->stripFit = replaceWithStripNotes(list, roles, *options.paperStrip);
            } else if (options.cylinder) {
                replaceWithCylinderNotes(song, list, roles, options.arrangement,
                                         *options.cylinder);
            }
            if (layOut) {
                job->layout = std::make_shared<const StripViewLayout>(
                    arrangementLayout(job->report, job->stripFit, job->stripSerials));
            }
            job->baseTempo = baseTempo(song, roles);
            // The sequencer would turn the notes' lengths into note-offs as it starts, on the
            // loop's thread, and a list only shown would have them to free again.
            if (forPlay)
                list.expandDurations();
        } catch (...) {
            job->error = std::current_exception();
        }
    };
    loop_.runAside(std::move(work), lifetime_.guard([this, job] { arranged(job); }));
}

void MusicBoxPlayer::arranged(const std::shared_ptr<ArrangementJob>& job) {
    job_.reset();
    // A load meanwhile has replaced the song: nothing of this arrangement applies any more.
    if (job->retiredSong) {
        goOnWithWaitingPlay();
        return;
    }
    // What could not be arranged fails here, on the loop, as it would had it been arranged here,
    // and leaves the box stopped.
    if (job->error) {
        PlayList().releaseOwnedEvents();
        stage_ = Stage::Idle;
        changed();
        std::rethrow_exception(job->error);
    }
    report_ = std::move(job->report);
    stripFit_ = std::move(job->stripFit);
    stripSerials_ = std::move(job->stripSerials);
    layout_ = job->layout ? std::move(job->layout) : std::make_shared<const StripViewLayout>();
    arrangedSinceLoad_ = true;
    arrangedWith_ = job->options.arrangement;
    arrangedStrip_ = job->options.paperStrip;
    arrangedCylinder_ = job->options.cylinder;
    ++arrangementNumber_;
    if (stage_ == Stage::Arranging) {
        baseTempo_ = job->baseTempo;
        startArrangedSong();
        return;
    }
    // Arranged to be shown, or for a Play stopped meanwhile: the list's notes refer to tracks the
    // next arrangement rolls back, so the list is emptied, and a Wind has nothing to resume.
    PlayList().releaseOwnedEvents();
    changed();
    goOnWithWaitingPlay();
}

void MusicBoxPlayer::arrangeForView(const PlayOptions& options) {
    if (!songLoaded_ || isPlaying() || job_)
        return;
    // The speed changes how the arrangement plays, not what it holds.
    ArrangementOptions arrangement = options.arrangement;
    arrangement.speedPercent = arrangedWith_.speedPercent;
    if (arrangedSinceLoad_ && arrangement == arrangedWith_ && options.paperStrip == arrangedStrip_ &&
        options.cylinder == arrangedCylinder_)
        return;
    // Arranging rolls the song's tracks back, which the notes of a stopped play list refer to:
    // the list is emptied, and a Wind after this has nothing to resume.
    sequencer_.setOnSongEnd(nullptr);
    PlayList().releaseOwnedEvents();
    chooseRoles(options.arrangement.roleChoices);
    arrangeAside(options);
}

ByteSink MusicBoxPlayer::exportMusicBox(const ArrangementOptions& options, bool withTempo) {
    // Arranging refills the play list, which must not change under the sequencer.
    if (isPlaying())
        throw std::runtime_error("The music box cannot be exported while it plays. Stop it first.");
    if (job_)
        throw std::runtime_error(
            "The music box is still arranging the song. Try again in a moment.");
    sequencer_.setOnSongEnd(nullptr);
    PlayList().releaseOwnedEvents();
    chooseRoles(options.roleChoices);
    return exportArrangement(*song_, PlayList(), roles_, options,
                             withTempo ? ExportTempo::BaseTempo : ExportTempo::None);
}

PaperStrip MusicBoxPlayer::makePaperStrip(const ArrangementOptions& options,
                                          const PaperStripBox& box) {
    // Arranging refills the play list, which must not change under the sequencer.
    if (isPlaying())
        throw std::runtime_error(
            "The strip cannot be made while the music box plays. Stop it first.");
    if (job_)
        throw std::runtime_error(
            "The music box is still arranging the song. Try again in a moment.");
    sequencer_.setOnSongEnd(nullptr);
    PlayList().releaseOwnedEvents();
    chooseRoles(options.roleChoices);
    return qz::makePaperStrip(*song_, PlayList(), roles_, options, box);
}

Cylinder MusicBoxPlayer::makeCylinder(const ArrangementOptions& options, const CylinderBox& box) {
    // Arranging refills the play list, which must not change under the sequencer.
    if (isPlaying())
        throw std::runtime_error(
            "The cylinder cannot be made while the music box plays. Stop it first.");
    if (job_)
        throw std::runtime_error(
            "The music box is still arranging the song. Try again in a moment.");
    sequencer_.setOnSongEnd(nullptr);
    PlayList().releaseOwnedEvents();
    return qz::makeCylinder(*song_, PlayList(), roles_, options, box.comb, box.fit);
}

bool MusicBoxPlayer::isPlaying() const {
    return stage_ != Stage::Idle || awaitingSongEnd_ || sequencer_.IsPlaying();
}

bool MusicBoxPlayer::canPlayOn() const {
    return !isPlaying() && !job_ && playList_->list().count() > 0;
}

EventLoop::Task MusicBoxPlayer::continuation(void (MusicBoxPlayer::*step)()) {
    return flow_.guard([this, step] { (this->*step)(); });
}

std::function<void()> MusicBoxPlayer::songEndNotice(void (MusicBoxPlayer::*step)()) {
    // Runs on the timer thread: only the loop's `post` is safe there.
    return [&loop = loop_, task = continuation(step)] { loop.post(task); };
}

void MusicBoxPlayer::changed() {
    if (stateChanged_)
        stateChanged_();
}

void MusicBoxPlayer::PlayClick(const PlayOptions& options, bool fromJukebox) {
    // The jukebox may ask for a Play after its song failed to load: there is nothing to play.
    if (!songLoaded_ || isPlaying())
        return;
    flow_.renew();
    flowOptions_ = options;
    flowFromJukebox_ = fromJukebox;
    if (outputOpening_ || job_) {
        stage_ = Stage::Waiting;
        changed();
        return;
    }
    sequencer_.setOnSongEnd(nullptr);
    midiTrack& list = PlayList();
    list.releaseOwnedEvents();
    monitor_.setListening(false);
    list.add(&song_->gmSystemOn);  // the song owns it; the list only refers to it
    sequencer_.Start(&list, false, false);
    stage_ = Stage::Resetting;
    loop_.postAfter(kResetSettleTime, continuation(&MusicBoxPlayer::startSetupPass));
    changed();
}

void MusicBoxPlayer::setOutputOpening(bool opening) {
    outputOpening_ = opening;
    goOnWithWaitingPlay();
}

void MusicBoxPlayer::goOnWithWaitingPlay() {
    if (stage_ != Stage::Waiting || outputOpening_ || job_)
        return;
    stage_ = Stage::Idle;
    PlayClick(flowOptions_, flowFromJukebox_);
}

void MusicBoxPlayer::startSetupPass() {
    midiTrack& list = PlayList();
    list.releaseOwnedEvents();
    chooseRoles(flowOptions_.arrangement.roleChoices);
    buildSetup(list, roles_.channelRoles, flowOptions_.arrangement.size);
    stage_ = Stage::SettingUp;
    // Every set-up pass goes out at once, as the first one after start-up does, whatever tempo
    // the last spring left behind.
    sequencer_.ResetTempo();
    sequencer_.setOnSongEnd(songEndNotice(&MusicBoxPlayer::startArrangement));
    if (!sequencer_.Start(&list, false, false))
        startArrangement();
}

void MusicBoxPlayer::startArrangement() {
    // The pass may have ended both by its notice and before `Start` returned; only the first
    // counts.
    if (stage_ != Stage::SettingUp)
        return;
    stage_ = Stage::Arranging;
    sequencer_.setOnSongEnd(nullptr);
    PlayList().deleteAllEvents();
    arrangeAside(flowOptions_);
}

void MusicBoxPlayer::startArrangedSong() {
    stage_ = Stage::Idle;
    midiTrack& list = PlayList();
    timer_.setInterval(springInterval(flowOptions_.springPosition));
    sequencer_.SetTempo(tempoAtSpeed(baseTempo_, flowOptions_.arrangement.speedPercent));
    const bool once = flowFromJukebox_;
    // The hook goes in before the start, so that even a pass that ends at once is heard of.
    if (once)
        sequencer_.setOnSongEnd(songEndNotice(&MusicBoxPlayer::passEnded));
    monitor_.setListening(true);
    const int speed = flowOptions_.arrangement.speedPercent;
    const auto loopTicks = flowOptions_.loopTicks ? flowOptions_.loopTicks : markedLoop_;
    if (loopTicks && !once) {
        sequencer_.setLoop(loopTicks->first, loopTicks->second);
    } else if (flowOptions_.loopSeconds && !once) {
        sequencer_.setLoop(tickAtSeconds(flowOptions_.loopSeconds->first, speed),
                           tickAtSeconds(flowOptions_.loopSeconds->second, speed));
    } else {
        sequencer_.clearLoop();
    }
    const std::int32_t from = flowOptions_.fromTick
                                  ? *flowOptions_.fromTick
                                  : tickAtSeconds(flowOptions_.fromSeconds, speed);
    const bool began =
        from > 0 ? sequencer_.StartAt(&list, !once, from) : sequencer_.Start(&list, !once, false);
    if (once && !began && (list.count() == 0 || sequencer_.hasOutput())) {
        // Nothing to play, or all of it went out in one group: no notice will come, so the pass
        // counts as ended at once and the jukebox goes on.
        loop_.post(continuation(&MusicBoxPlayer::passEnded));
    }
    awaitingSongEnd_ = once && (began || list.count() == 0 || sequencer_.hasOutput());
    spring_.ResetSpring();
    if (!flowOptions_.plutoniumBattery && !flowOptions_.crank)
        timer_.setEnabled(true);
    woundWhileStopped_ = false;
    changed();
}

void MusicBoxPlayer::passEnded() {
    if (!awaitingSongEnd_)
        return;
    awaitingSongEnd_ = false;
    monitor_.setListening(false);
    changed();
    if (songEnded_)
        songEnded_();
}

void MusicBoxPlayer::abandonSetup() {
    midiTrack& list = PlayList();
    if (stage_ == Stage::Resetting) {
        list.releaseOwnedEvents();
    } else if (stage_ == Stage::SettingUp) {
        list.deleteAllEvents();  // the set-up events belong to the pass
    }
    // An arrangement under way goes on aside and empties the list when it is done.
    stage_ = Stage::Idle;
}

void MusicBoxPlayer::StopClick() {
    flow_.renew();
    sequencer_.setOnSongEnd(nullptr);
    sequencer_.Stop();
    monitor_.setListening(false);
    abandonSetup();
    awaitingSongEnd_ = false;
    timer_.setEnabled(false);
    changed();
}

bool MusicBoxPlayer::setTempoFromStrength(std::int32_t strength, int speedPercent) {
    // The spring slows whatever speed the listener chose.
    return sequencer_.SetTempo(
               tempoForStrength(tempoAtSpeed(baseTempo_, speedPercent), strength)) == 0;
}

void MusicBoxPlayer::Timer1Timer(const PlayOptions& options) {
    // While a Play sets up, the window would have been busy and the tick would wait for it. A
    // crank has no spring to step.
    if (isSettingUp() || flowOptions_.crank)
        return;
    std::int32_t strength = 0;
    if (options.vigor && !woundWhileStopped_) {
        // The spring rests through the first chorus, then lets go of its over-wound reserve at
        // once.
        if (sequencer_.PassCount() < 1)
            return;
        do {
            strength = spring_.StepSpring();
        } while (strength > 100);
    } else {
        strength = spring_.StepSpring();
    }
    if (strength == 0 || !setTempoFromStrength(strength, options.arrangement.speedPercent))
        StopClick();
}

std::int32_t MusicBoxPlayer::tickAtSeconds(double seconds, int speedPercent) const {
    const std::int64_t perTick = microsecondsPerTick(tempoAtSpeed(baseTempo_, speedPercent),
                                                     playDivision(playList_->list()));
    if (perTick <= 0 || !(seconds > 0))
        return 0;
    const double ticks = seconds * 1e6 / static_cast<double>(perTick);
    return ticks >= 2e9 ? 2'000'000'000 : static_cast<std::int32_t>(ticks);
}

double MusicBoxPlayer::secondsAtTick(std::int32_t tick, int speedPercent) const {
    const std::int64_t perTick = microsecondsPerTick(tempoAtSpeed(baseTempo_, speedPercent),
                                                     playDivision(playList_->list()));
    return static_cast<double>(std::int64_t{tick} * perTick) / 1e6;
}

void MusicBoxPlayer::seekTo(std::int32_t tick) {
    if (!sequencer_.IsPlaying() || job_)
        return;
    midiTrack& list = PlayList();
    sequencer_.Stop();
    // A single pass stays one; the jukebox's end hook stays with it.
    sequencer_.StartAt(&list, !flowFromJukebox_, tick);
    changed();
}

void MusicBoxPlayer::setLoop(std::optional<std::pair<std::int32_t, std::int32_t>> ticks) {
    markedLoop_ = ticks;
    if (ticks)
        sequencer_.setLoop(ticks->first, ticks->second);
    else
        sequencer_.clearLoop();
}

void MusicBoxPlayer::WindClick() {
    const bool crank = flowOptions_.crank;
    if (!crank) {
        sounds_.play("soundWIND");
        spring_.WindSpring();
    }
    if (!canPlayOn())
        return;
    midiTrack& list = PlayList();
    if (crank) {
        // Turned by hand at the song's own speed: there is no spring to run down.
        sequencer_.SetTempo(tempoAtSpeed(baseTempo_, flowOptions_.arrangement.speedPercent));
        const bool resume = sequencer_.PlayPosition() < list.count();
        monitor_.setListening(true);
        sequencer_.Start(&list, true, resume);
        changed();
        return;
    }
    setTempoFromStrength(spring_.StepSpring(), flowOptions_.arrangement.speedPercent);
    // A single pass that ended by itself has nothing left to resume; the box then plays the song
    // again from its start.
    const bool resume = sequencer_.PlayPosition() < list.count();
    monitor_.setListening(true);
    sequencer_.Start(&list, true, resume);
    timer_.setEnabled(true);
    woundWhileStopped_ = true;
    changed();
}

}  // namespace qz
