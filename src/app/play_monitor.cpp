// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/play_monitor.h"

#include <algorithm>
#include <utility>

#include "song/events.h"
#include "song/track.h"

namespace qz {

// Counts on from the last group's tick at its tempo: with tempo 500000 microseconds a quarter and
// division 480, 250000 microseconds after `due` gives tick + 240. A position that is not sounding,
// or has no usable tempo or division, stays at `tick`.
double SoundingPosition::tickAt(Clock::time_point now) const {
    if (!sounding || tempo <= 0 || division <= 0)
        return tick;
    // A `now` before `due` counts as zero elapsed, so the position never runs backwards from the
    // last group.
    const double micros =
        std::chrono::duration<double, std::micro>(std::max(now - due, Clock::duration::zero()))
            .count();
    const double ticks = tick + micros * division / tempo;
    // A `nextTick` of -1 lies below any tick from 0 up, so after the pass's last group the
    // position runs on uncapped.
    return nextTick >= tick ? std::min(ticks, static_cast<double>(nextTick)) : ticks;
}

PlayMonitor::PlayMonitor(EventLoop& loop)
    : loop_(loop), delivery_(token_.guard([this] { deliver(); })) {}

void PlayMonitor::groupSent(const SentGroup& group) noexcept {
    if (!listening_.load())
        return;
    Keys keys;
    for (int i = group.first; i < group.end; ++i) {
        const anyEvent* e = group.list->item(i);
        // Only note-on events count as strikes; the key is masked into 0 to 127 to fit the bitset.
        if (e != nullptr && e->kind() == kNoteOn)
            keys.set(static_cast<const NoteOnEvent*>(e)->key & 0x7F);
    }
    {
        const std::lock_guard lock(mutex_);
        latest_ = {true,           group.tick, group.nextTick, group.tempo,
                   group.division, group.pass, group.due};
        // Or-ed in, so keys from several groups sent before one delivery all reach the next
        // `takeStruck`.
        struck_ |= keys;
    }
    ++groupsHeard_;
    // Only the group that finds no delivery waiting posts one; the rest ride on it.
    if (!pending_.exchange(true))
        loop_.post(delivery_);
}

void PlayMonitor::setListening(bool listening) {
    listening_ = listening;
    if (listening)
        return;
    {
        const std::lock_guard lock(mutex_);
        latest_.sounding = false;
        struck_.reset();
    }
    // The delivered copies are touched only on the player's thread, so they need no lock.
    delivered_.sounding = false;
    struckDelivered_.reset();
    if (listener_)
        listener_();
}

PlayMonitor::Keys PlayMonitor::takeStruck() {
    return std::exchange(struckDelivered_, Keys{});
}

void PlayMonitor::deliver() {
    // Cleared before reading, so a group sent meanwhile posts a delivery of its own.
    pending_ = false;
    {
        const std::lock_guard lock(mutex_);
        delivered_ = latest_;
        struckDelivered_ |= struck_;
        struck_.reset();
    }
    ++deliveries_;
    if (listener_)
        listener_();
}

}  // namespace qz
