// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "playback/group_clock.h"

namespace qz {

class anyEvent;
class midiTrack;
class MidiDevice;
class MessageSink;
class Timers;

/// One group of events as it went out: what a window needs to show what sounds.
struct SentGroup {
    const midiTrack* list = nullptr;
    int first = 0;  // index in the list of its first event
    int end = 0;    // index past its last event
    std::int32_t tick = 0;
    /// The tick of the next group of this pass; -1 when the group ended the pass.
    std::int32_t nextTick = -1;
    std::int32_t tempo = 0;  // microseconds per quarter note in force after it
    int division = 480;      // ticks per quarter note of the list
    int pass = 0;            // `PassCount` when it went out
    /// When it was due; it went out then or, on a late timer, a little after.
    std::chrono::steady_clock::time_point due;
};

/// Hears of every group the sequencer sends. Called on the timer thread with the sequencer's lock
/// held, right after the group went out: it must be quick, must not wait, and must not call the
/// sequencer. The list and its events may be read during the call only.
class GroupObserver {
  public:
    virtual ~GroupObserver() = default;
    virtual void groupSent(const SentGroup& group) noexcept = 0;
};

/// Plays a play list through the open output: each group of events that share a tick is sent
/// whole at its due time by a chain of one-shot timers, and the list either starts again from the
/// top (repeat mode) or reports its end.
///
/// `Start`, `Stop`, `SetTempo` and the queries run on the window thread; the timer callbacks run on
/// the timer thread. The hooks and the message sink are called on the thread whose call gave rise
/// to them (the timer thread while a song plays, the caller's for `Start` and `SendEvent`), never
/// with the sequencer's lock held; they must not wait for the window thread. A hook is never
/// called for a run that has ended: once `Stop` (or a new `Start`) returns, none of the old run's
/// hooks follows, even one a late callback had already collected.
///
/// A callback held up for longer than the gap to the next group does not replay the groups it
/// missed in one burst: the rest of the song moves later by the delay. And a callback starts at
/// most one new pass, so a pass shorter than a hold-up cannot keep the timer thread busy.
class Sequencer {
  public:
    using Clock = std::chrono::steady_clock;
    using SongEndHook = std::function<void()>;
    /// Takes the number of passes finished before this one (`PassCount` at the end of the pass).
    using RepeatHook = std::function<void(int)>;
    /// Takes the new tempo in microseconds per quarter note.
    using TempoHook = std::function<void(std::int32_t)>;

    /// The device, the timers and the sink must outlive the sequencer.
    Sequencer(MidiDevice& device, Timers& timers, MessageSink& messages);
    /// Cancels the timer chain and waits for a running callback; sends nothing.
    ~Sequencer();
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    /// Starts `list` (or resumes it from the first unsent group), sending its first group at once.
    /// Does nothing when the list is empty or no device is open. The list must not change and must
    /// outlive the playback, until `IsPlaying` is false or `Stop` has returned. Returns whether
    /// playback began; a list whose events all share one tick goes out here, and then nothing
    /// further happens: no timer, no `OnSongEnd`.
    bool Start(midiTrack* list, bool repeat, bool resume);
    /// Starts `list` afresh from its first group at or after `fromTick`, as `Start` does from the
    /// top; a later pass starts from the top again.
    bool StartAt(midiTrack* list, bool repeat, std::int32_t fromTick);
    /// A passage that repeats: when the next group would lie at or after `toTick` (or the list
    /// ends), playing goes on with the first group at or after `fromTick`, due where `toTick`
    /// would have been, the notes still held released. Takes effect from the next group on.
    void setLoop(std::int32_t fromTick, std::int32_t toTick);
    void clearLoop();
    /// The passage set, if any: from and to tick.
    std::optional<std::pair<std::int32_t, std::int32_t>> loop() const;
    /// Ends playback at once and silences the device when one is open. When it returns no callback
    /// is running or will run, and no hook of the stopped run is called any more.
    /// The position is kept for a resuming `Start`.
    void Stop();
    bool IsPlaying() const { return playing_.load(); }
    /// 0 for 1 up to 16777215 microseconds per quarter note; -1 and no change otherwise. A new
    /// tempo takes effect from the next delay on.
    int SetTempo(std::int32_t tempo);
    /// Forgets the tempo, as at start-up: until the next `SetTempo` every delay is 0, so a list
    /// without tempo events goes out at once.
    void ResetTempo() { currentTempo_ = 0; }
    /// Whether an output is open, so that `Start` can play.
    bool hasOutput() const;
    /// 0 during the first pass after a start, 1 during every later pass.
    int PassCount() const { return passes_.load(); }
    /// Sends one event (a set-tempo meta event changes the tempo instead and calls `OnTempo`).
    void SendEvent(const anyEvent& e);
    /// All Sound Off and Reset All Controllers on each of the sixteen channels.
    void SilenceAll();

    void setOnSongEnd(SongEndHook hook);
    void setOnRepeat(RepeatHook hook);
    void setOnTempo(TempoHook hook);
    /// Sets (or with null removes) the observer of sent groups; once this returns, a removed
    /// observer is not called again. It must outlive its registration.
    void setGroupObserver(GroupObserver* observer);

    /// Index in the play list of the next event to send.
    int PlayPosition() const { return playPosition_.load(); }
    std::int32_t CurrentTempo() const { return currentTempo_.load(); }
    /// When the group the last `Start` sent first was due: the origin of the due times.
    Clock::time_point startedAt() const;
    /// The time group `tick` of the current run is due at (the tempo in force since the last
    /// change, and the schedule as moved by the last hold-up); for measuring lateness.
    Clock::time_point dueTime(std::int32_t tick) const;

  private:
    /// Hook calls and messages collected under the lock and delivered after it is released, in
    /// the order they arose. A hook is taken when its notice arises, so a hook set meanwhile (Play
    /// installs the jukebox's song-end hook right after the set-up pass) never hears of an earlier
    /// event. A hook's notice is dropped when its run has ended by the time it would be called.
    struct Notice {
        std::function<void()> hook;  // empty for a message
        std::string text;
        std::uint64_t run = 0;
    };
    using Notices = std::vector<Notice>;

    void TimerCallback(midiTrack* list, std::uint64_t run);
    /// Sends groups from the current position until one lies more than 1 ms ahead, then arms the
    /// timer for it; at the end of the list ends the song or, in repeat mode, starts it again (at
    /// most once a callback).
    void playDueGroups(midiTrack* list, Notices& notices);
    /// Arms the timer for the next callback, or shows the timer error.
    void armNext(midiTrack* list, Clock::time_point deadline, Notices& notices);
    /// Rewinds to the top and sends the first group at once; its tick, or none when that group
    /// was the whole list.
    std::optional<std::int32_t> rewindForRepeat(midiTrack* list, std::int32_t lastTick,
                                                Notices& notices);
    bool startLocked(midiTrack* list, bool repeat, bool resume, std::optional<std::int32_t> from,
                     Notices& notices, std::uint32_t& previous);
    /// Whether a passage is set and the position has reached its end.
    bool atLoopEnd(const midiTrack& list) const;
    /// Goes back to the passage's start, due where its end would have been; the tick of the
    /// group it sends there, or none when the passage holds no group.
    std::optional<std::int32_t> jumpToLoopStart(midiTrack* list, Notices& notices);
    /// The position of the first event at or after `tick`.
    static int positionOfTick(const midiTrack& list, std::int32_t tick);
    std::uint32_t armTimer(midiTrack* list, Clock::time_point deadline);
    /// Sends the group at the position and moves past it; returns its tick.
    std::int32_t sendGroup(const midiTrack& list, Notices& notices);
    void tellObserver(const midiTrack& list, int first, std::int32_t tick);
    void sendEventLocked(const anyEvent& e, Notices& notices);
    bool atEnd(const midiTrack& list) const;
    std::int32_t nextTick(const midiTrack& list) const;
    void retempoAfter(const midiTrack& list, std::int32_t tick);
    /// Ends the current run: its callbacks do nothing from now on. Returns the pending timer.
    std::uint32_t retireRunLocked();
    void cancelRun();
    bool runIsCurrent(std::uint64_t run) const;
    void deliver(const Notices& notices);
    void noticeSongEnd(Notices& notices);
    void noticeRepeat(Notices& notices, int passes);
    void noticeTempo(Notices& notices, std::int32_t tempo);

    MidiDevice& device_;
    Timers& timers_;
    MessageSink& messages_;

    std::atomic<int> playPosition_{0};
    std::atomic<bool> playing_{false};
    std::atomic<std::int32_t> currentTempo_{0};
    std::atomic<int> passes_{0};

    mutable std::mutex mutex_;  // guards everything below and serialises sending
    bool repeatMode_ = false;
    std::uint32_t timerId_ = 0;  // the armed timer, 0 for none
    std::uint64_t run_ = 0;      // a callback of an older run does nothing
    int callbacksActive_ = 0;    // callbacks between entry and the end of their deliveries
    std::condition_variable idle_;
    Clock::time_point origin_{};
    GroupClock clock_;
    GroupObserver* observer_ = nullptr;
    std::int32_t lastPassTick_ = 0;  // the last group's tick when a new pass waits for a callback
    std::optional<std::pair<std::int32_t, std::int32_t>> loop_;  // from, to

    mutable std::mutex hooksMutex_;
    SongEndHook onSongEnd_;
    RepeatHook onRepeat_;
    TempoHook onTempo_;
};

}  // namespace qz
