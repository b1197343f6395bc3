// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the sequencer actually sent, brought to the player's thread for the windows that show it:
// the cylinder that turns, the teeth that glint, the strip that scrolls past the comb. The timer
// thread only records the latest group and asks the loop for one delivery; however dense the song,
// never more than one delivery waits in the loop, and a window reads the newest state when it runs.

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "app/callback_token.h"
#include "app/event_loop.h"
#include "playback/sequencer.h"

namespace qz {

/// Where the music is: the last group that went out and how fast the list moves on from it.
struct SoundingPosition {
    using Clock = std::chrono::steady_clock;

    bool sounding = false;  // a group of the arranged song has gone out and it has not stopped
    std::int32_t tick = 0;  // of the last group sent, in play-list ticks
    /// Of the next group of the pass; -1 when the last group ended it.
    std::int32_t nextTick = -1;
    std::int32_t tempo = 0;  // microseconds per quarter note since that group
    int division = 480;
    int pass = 0;
    /// When the last group was due. The sequencer's deadlines are absolute, so counting from here
    /// the position reaches each group when it is due, however late a timer was.
    Clock::time_point due{};

    /// The play list's tick at `now`: from the last group on at its tempo, but never past the next
    /// group, which has not sounded yet. Fractional, for smooth drawing.
    double tickAt(Clock::time_point now) const;
};

class PlayMonitor final : public GroupObserver {
  public:
    using Keys = std::bitset<128>;

    /// `loop` is the player's; it must outlive the monitor.
    explicit PlayMonitor(EventLoop& loop);

    /// Timer thread: records the group and, unless a delivery already waits, posts one.
    void groupSent(const SentGroup& group) noexcept override;

    /// Player's thread. Groups are heard only while listening (the arranged song, not the set-up
    /// passes before it); stopping listening ends the sounding position at once.
    void setListening(bool listening);
    bool isListening() const { return listening_.load(); }
    /// Called on the player's thread after each delivery and when listening stops.
    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }
    /// The position as last delivered.
    const SoundingPosition& position() const { return delivered_; }
    /// The keys struck since the last call, as delivered.
    Keys takeStruck();

    /// Groups heard and deliveries run, for the benchmarks.
    std::uint64_t groupsHeard() const { return groupsHeard_.load(); }
    std::uint64_t deliveries() const { return deliveries_; }

  private:
    void deliver();

    EventLoop& loop_;
    std::function<void()> listener_;
    std::atomic<bool> listening_{false};
    std::atomic<bool> pending_{false};
    std::atomic<std::uint64_t> groupsHeard_{0};

    std::mutex mutex_;  // guards the two below, held only to copy them
    SoundingPosition latest_;
    Keys struck_;

    SoundingPosition delivered_;
    Keys struckDelivered_;
    std::uint64_t deliveries_ = 0;
    CallbackToken token_;
    EventLoop::Task delivery_;
};

}  // namespace qz
