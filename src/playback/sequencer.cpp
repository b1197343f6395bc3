// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/sequencer.h"

#include <algorithm>
#include <utility>

#include "playback/event_message.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/midi_output.h"
#include "playback/timers.h"
#include "song/events.h"
#include "song/track.h"

namespace qz {

namespace {

constexpr auto kSameCallbackWindow = std::chrono::milliseconds(1);
/// How late a callback may be and still send the groups it missed at once. Closer than this the
/// groups sound as one rolled chord and the song keeps its schedule (an ordinary scheduling jitter
/// of a few milliseconds on a dense song must not make it drift later and later); later than this
/// a catch-up would be a burst one can hear, so the song moves on from where it is.
constexpr auto kCatchUpAtMost = std::chrono::milliseconds(10);
constexpr std::int32_t kLargestTempo = 16777215;
const char* const kTimerError = "Timer Error";

/// Index of the first event at or after `index`, skipping empty slots; the count when none.
int firstEventFrom(const midiTrack& list, int index) {
    const int count = list.count();
    while (index < count && list.item(index) == nullptr) ++index;
    return index;
}

std::chrono::microseconds micros(std::int64_t value) {
    return std::chrono::microseconds(value);
}

}  // namespace

Sequencer::Sequencer(MidiDevice& device, Timers& timers, MessageSink& messages)
    : device_(device), timers_(timers), messages_(messages) {}

Sequencer::~Sequencer() {
    cancelRun();
}

bool Sequencer::Start(midiTrack* list, bool repeat, bool resume) {
    Notices notices;
    std::uint32_t previous = 0;
    bool began = false;
    {
        const std::lock_guard lock(mutex_);
        began = startLocked(list, repeat, resume, std::nullopt, notices, previous);
    }
    if (previous != 0)
        timers_.killEvent(previous);
    deliver(notices);
    return began;
}

bool Sequencer::StartAt(midiTrack* list, bool repeat, std::int32_t fromTick) {
    Notices notices;
    std::uint32_t previous = 0;
    bool began = false;
    {
        const std::lock_guard lock(mutex_);
        began = startLocked(list, repeat, false, fromTick, notices, previous);
    }
    if (previous != 0)
        timers_.killEvent(previous);
    deliver(notices);
    return began;
}

bool Sequencer::startLocked(midiTrack* list, bool repeat, bool resume,
                            std::optional<std::int32_t> from, Notices& notices,
                            std::uint32_t& previous) {
    passes_ = 0;
    if (list == nullptr || list->count() == 0 || !device_.isOpen())
        return false;
    // Callers start only while nothing plays; should a chain still run, it ends here, so that
    // never more than one timer is armed.
    previous = retireRunLocked();
    repeatMode_ = repeat;
    if (!resume) {
        playPosition_ = 0;
        list->expandDurations();
        if (from)
            playPosition_ = positionOfTick(*list, *from);
    } else if (atEnd(*list)) {
        // A single-pass song that ended by itself has no next group: resuming plays it again.
        playPosition_ = 0;
    }
    if (atEnd(*list))
        return false;  // nothing but empty slots, or nothing after the start
    const auto now = timers_.now();
    origin_ = now;
    clock_.anchor(nextTick(*list), 0, currentTempo_, playDivision(*list));
    const std::int32_t sent = sendGroup(*list, notices);
    if (atEnd(*list) && !atLoopEnd(*list))
        return false;
    retempoAfter(*list, sent);
    const std::int32_t next = atLoopEnd(*list) ? loop_->second : nextTick(*list);
    const auto due = origin_ + micros(clock_.due(next));
    // The first timer is never armed for less than a millisecond.
    lastPassTick_ = sent;
    const std::uint32_t id = armTimer(list, std::max(due, now + kSameCallbackWindow));
    if (id == 0) {
        notices.push_back({{}, kTimerError, run_});
        return false;
    }
    timerId_ = id;
    playing_ = true;
    return true;
}

void Sequencer::setLoop(std::int32_t fromTick, std::int32_t toTick) {
    const std::lock_guard lock(mutex_);
    if (toTick > fromTick)
        loop_.emplace(fromTick, toTick);
    else
        loop_.reset();
}

void Sequencer::clearLoop() {
    const std::lock_guard lock(mutex_);
    loop_.reset();
}

std::optional<std::pair<std::int32_t, std::int32_t>> Sequencer::loop() const {
    const std::lock_guard lock(mutex_);
    return loop_;
}

int Sequencer::positionOfTick(const midiTrack& list, std::int32_t tick) {
    const auto at = std::find_if(list.events.begin(), list.events.end(), [tick](const anyEvent* e) {
        return e != nullptr && e->tick >= tick;
    });
    return static_cast<int>(at - list.events.begin());
}

bool Sequencer::atLoopEnd(const midiTrack& list) const {
    return loop_ && repeatMode_ && (atEnd(list) || nextTick(list) >= loop_->second);
}

std::optional<std::int32_t> Sequencer::jumpToLoopStart(midiTrack* list, Notices& notices) {
    const std::int64_t endDue = clock_.due(loop_->second);
    const int start = firstEventFrom(*list, positionOfTick(*list, loop_->first));
    if (start >= list->count() || list->item(start)->tick >= loop_->second)
        return std::nullopt;
    // The notes still held would hang: their note-offs lie beyond the passage.
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        device_.sendShort(packShortMessage(0xB0 | channel, 123, 0));
    playPosition_ = start;
    clock_.anchor(nextTick(*list), endDue, currentTempo_, playDivision(*list));
    passes_ = 1;
    return sendGroup(*list, notices);
}

bool Sequencer::hasOutput() const {
    return device_.isOpen();
}

void Sequencer::Stop() {
    // A chain can outlive its output (another output failed to open while it played); it still
    // ends here, so that no callback runs on a list its owner is about to free.
    cancelRun();
    if (device_.isOpen())
        SilenceAll();
}

int Sequencer::SetTempo(std::int32_t tempo) {
    if (tempo < 1 || tempo > kLargestTempo)
        return -1;
    currentTempo_ = tempo;
    return 0;
}

void Sequencer::SendEvent(const anyEvent& e) {
    Notices notices;
    {
        const std::lock_guard lock(mutex_);
        sendEventLocked(e, notices);
    }
    deliver(notices);
}

void Sequencer::SilenceAll() {
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        device_.sendShort(packShortMessage(0xB0 | channel, 120, 0));
        device_.sendShort(packShortMessage(0xB0 | channel, 121, 0));
    }
}

void Sequencer::setOnSongEnd(SongEndHook hook) {
    const std::lock_guard lock(hooksMutex_);
    onSongEnd_ = std::move(hook);
}

void Sequencer::setOnRepeat(RepeatHook hook) {
    const std::lock_guard lock(hooksMutex_);
    onRepeat_ = std::move(hook);
}

void Sequencer::setOnTempo(TempoHook hook) {
    const std::lock_guard lock(hooksMutex_);
    onTempo_ = std::move(hook);
}

void Sequencer::setGroupObserver(GroupObserver* observer) {
    const std::lock_guard lock(mutex_);
    observer_ = observer;
}

Sequencer::Clock::time_point Sequencer::startedAt() const {
    const std::lock_guard lock(mutex_);
    return origin_;
}

Sequencer::Clock::time_point Sequencer::dueTime(std::int32_t tick) const {
    const std::lock_guard lock(mutex_);
    return origin_ + micros(clock_.due(tick));
}

void Sequencer::TimerCallback(midiTrack* list, std::uint64_t run) {
    Notices notices;
    {
        const std::lock_guard lock(mutex_);
        if (run != run_)
            return;
        ++callbacksActive_;
        timerId_ = 0;
        if (atEnd(*list) && !repeatMode_) {
            SilenceAll();
            playing_ = false;
            noticeSongEnd(notices);
        } else {
            playDueGroups(list, notices);
        }
    }
    deliver(notices);
    // Notified under the lock: once a waiting `Stop` or destructor sees the count reach 0, this
    // callback no longer touches the sequencer.
    const std::lock_guard lock(mutex_);
    --callbacksActive_;
    idle_.notify_all();
}

void Sequencer::playDueGroups(midiTrack* list, Notices& notices) {
    const Clock::time_point now = timers_.now();
    bool newPass = false;
    // A callback finds the position at the end only when the pass before left its successor to it.
    std::int32_t sent = lastPassTick_;
    bool jumped = false;
    if (atLoopEnd(*list)) {
        jumped = true;
        const auto first = jumpToLoopStart(list, notices);
        if (!first) {
            loop_.reset();  // a passage without a group: the song goes on as it would
        } else {
            sent = *first;
        }
    } else if (!atEnd(*list)) {
        sent = sendGroup(*list, notices);
    }
    for (;;) {
        if (atLoopEnd(*list)) {
            // The passage's end is due like any group; at it, the passage starts again.
            retempoAfter(*list, sent);
            const auto due = origin_ + micros(clock_.due(loop_->second));
            // One jump a callback, as one new pass: a passage shorter than a hold-up (or of no
            // length, at a tempo of 0) must not keep the timer thread busy for ever.
            if (due - now > kSameCallbackWindow || jumped) {
                lastPassTick_ = sent;
                armNext(list, std::max(due, now + kSameCallbackWindow), notices);
                return;
            }
            jumped = true;
            const auto first = jumpToLoopStart(list, notices);
            if (!first) {
                loop_.reset();
                continue;
            }
            sent = *first;
            continue;
        }
        if (atEnd(*list)) {
            if (!repeatMode_) {
                playing_ = false;
                noticeSongEnd(notices);
                return;
            }
            if (newPass) {
                // One new pass a callback: a pass shorter than a hold-up would otherwise keep
                // this callback, and the lock, busy for ever. Like the first timer of a run, the
                // next waits at least a millisecond, so that even a pass of no length (a tempo
                // of 0) leaves the timer thread time for anything else.
                lastPassTick_ = sent;
                armNext(list,
                        std::max(origin_ + micros(clock_.due(sent)), now + kSameCallbackWindow),
                        notices);
                return;
            }
            const auto first = rewindForRepeat(list, sent, notices);
            if (!first)
                return;
            sent = *first;
            newPass = true;
        }
        retempoAfter(*list, sent);
        auto due = origin_ + micros(clock_.due(nextTick(*list)));
        if (now - due > kCatchUpAtMost) {
            // Held up well past the next group too: rather than sending every missed group in one
            // burst, the song goes on from here, the rest of it as much later as this callback.
            clock_.anchor(
                sent, std::chrono::duration_cast<std::chrono::microseconds>(now - origin_).count(),
                clock_.tempo(), playDivision(*list));
            due = origin_ + micros(clock_.due(nextTick(*list)));
        }
        if (due - now > kSameCallbackWindow) {
            armNext(list, due, notices);
            return;
        }
        sent = sendGroup(*list, notices);
    }
}

void Sequencer::armNext(midiTrack* list, Clock::time_point deadline, Notices& notices) {
    const std::uint32_t id = armTimer(list, deadline);
    if (id == 0) {
        // Playback halts here with `Playing` still true, until `Stop` clears it.
        notices.push_back({{}, kTimerError, run_});
    }
    timerId_ = id;
}

std::optional<std::int32_t> Sequencer::rewindForRepeat(midiTrack* list, std::int32_t lastTick,
                                                       Notices& notices) {
    // Starting the next pass needs an output; without one the chain ends here.
    if (!device_.isOpen()) {
        playing_ = false;
        return std::nullopt;
    }
    noticeRepeat(notices, passes_.load());
    // The next pass starts where the last group was due, without a pause after it, so repeating
    // adds no drift either.
    const std::int64_t lastDue = clock_.due(lastTick);
    playPosition_ = 0;
    list->expandDurations();
    clock_.anchor(nextTick(*list), lastDue, currentTempo_, playDivision(*list));
    const std::int32_t sent = sendGroup(*list, notices);
    passes_ = 1;
    if (atEnd(*list))
        return std::nullopt;
    return sent;
}

std::uint32_t Sequencer::armTimer(midiTrack* list, Clock::time_point deadline) {
    const std::uint64_t run = run_;
    return timers_.setEvent(deadline, [this, list, run] { TimerCallback(list, run); });
}

std::int32_t Sequencer::sendGroup(const midiTrack& list, Notices& notices) {
    const int count = list.count();
    const int first = firstEventFrom(list, playPosition_);
    int position = first;
    const std::int32_t tick = list.item(position)->tick;
    for (; position < count; ++position) {
        const anyEvent* e = list.item(position);
        if (e == nullptr)
            continue;
        if (e->tick != tick)
            break;
        sendEventLocked(*e, notices);
    }
    playPosition_ = position;
    if (observer_ != nullptr)
        tellObserver(list, first, tick);
    return tick;
}

void Sequencer::tellObserver(const midiTrack& list, int first, std::int32_t tick) {
    SentGroup group;
    group.list = &list;
    group.first = first;
    group.end = playPosition_;
    group.tick = tick;
    group.nextTick = atEnd(list) ? -1 : nextTick(list);
    group.tempo = currentTempo_;
    group.division = playDivision(list);
    group.pass = passes_;
    group.due = origin_ + micros(clock_.due(tick));
    observer_->groupSent(group);
}

void Sequencer::sendEventLocked(const anyEvent& e, Notices& notices) {
    EventMessage m = eventMessage(e);
    switch (m.kind) {
        case EventMessage::Short:
            // Short sends are not checked: a lost note is not worth stopping the song for.
            device_.sendShort(m.shortMessage);
            break;
        case EventMessage::Sysex:
            if (const int result = device_.sendLong(m.bytes); result != kMidiOk) {
                notices.push_back({{}, midiErrorText(result), run_});
            }
            break;
        case EventMessage::Tempo:
            currentTempo_ = m.tempo;
            noticeTempo(notices, m.tempo);
            break;
        case EventMessage::Nothing:
            break;
    }
}

bool Sequencer::atEnd(const midiTrack& list) const {
    return firstEventFrom(list, playPosition_) >= list.count();
}

std::int32_t Sequencer::nextTick(const midiTrack& list) const {
    return list.item(firstEventFrom(list, playPosition_))->tick;
}

void Sequencer::retempoAfter(const midiTrack& list, std::int32_t tick) {
    const std::int32_t tempo = currentTempo_;
    if (tempo != clock_.tempo())
        clock_.anchor(tick, clock_.due(tick), tempo, playDivision(list));
}

std::uint32_t Sequencer::retireRunLocked() {
    ++run_;
    playing_ = false;
    return std::exchange(timerId_, 0);
}

void Sequencer::cancelRun() {
    std::uint32_t pending = 0;
    {
        const std::lock_guard lock(mutex_);
        pending = retireRunLocked();
    }
    if (pending != 0)
        timers_.killEvent(pending);
    // A hook that stops the song runs inside a callback, which cannot wait for itself.
    if (timers_.onTimerThread())
        return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return callbacksActive_ == 0; });
}

void Sequencer::noticeSongEnd(Notices& notices) {
    const std::lock_guard lock(hooksMutex_);
    if (onSongEnd_)
        notices.push_back({onSongEnd_, {}, run_});
}

void Sequencer::noticeRepeat(Notices& notices, int passes) {
    const std::lock_guard lock(hooksMutex_);
    if (onRepeat_)
        notices.push_back({[hook = onRepeat_, passes] { hook(passes); }, {}, run_});
}

void Sequencer::noticeTempo(Notices& notices, std::int32_t tempo) {
    const std::lock_guard lock(hooksMutex_);
    if (onTempo_)
        notices.push_back({[hook = onTempo_, tempo] { hook(tempo); }, {}, run_});
}

bool Sequencer::runIsCurrent(std::uint64_t run) const {
    const std::lock_guard lock(mutex_);
    return run == run_;
}

void Sequencer::deliver(const Notices& notices) {
    for (const Notice& notice : notices) {
        if (notice.hook) {
            // A hook may have stopped the run (or started another) meanwhile; what the old run
            // still had to say is no longer true.
            if (!runIsCurrent(notice.run))
                continue;
            notice.hook();
        } else {
            messages_.showMessage(notice.text);
        }
    }
}

}  // namespace qz
