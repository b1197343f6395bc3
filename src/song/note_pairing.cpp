// SPDX-License-Identifier: GPL-3.0-or-later
#include "song/note_pairing.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

#include "song/log_sink.h"
#include "song/song.h"
#include "song/track.h"

namespace qz {

namespace {

// Precondition: `position` is the list index given to `noteOn`, so the item there is a note.
NoteOnEvent& noteAt(midiTrack& track, int position) {
    return static_cast<NoteOnEvent&>(*track.item(position));
}

}  // namespace

// -1 marks a slot with no waiting note (`first_`) and a slot unused since the last clear
// (`last_`).
NotePairing::NotePairing() {
    first_.fill(-1);
    last_.fill(-1);
}

// Takes an entry from the free chain before growing `waiting_`, then appends it at the tail of its
// slot's queue.
void NotePairing::noteOn(int channel, int key, int position) {
    int entry = freeWaiting_;
    if (entry >= 0) {
        freeWaiting_ = waiting_[static_cast<std::size_t>(entry)].next;
        waiting_[static_cast<std::size_t>(entry)] = {position, -1};
    } else {
        entry = static_cast<int>(waiting_.size());
        waiting_.push_back({position, -1});
    }
    const auto slot = static_cast<std::size_t>(slotOf(channel, key));
    // `noteOff` never resets `last_`, so a slot whose queue empties keeps it and enters
    // `usedSlots_` only once.
    if (last_[slot] < 0)
        usedSlots_.push_back(static_cast<int>(slot));
    if (first_[slot] < 0) {
        first_[slot] = entry;
    } else {
        waiting_[static_cast<std::size_t>(last_[slot])].next = entry;
    }
    last_[slot] = entry;
}

// Pops the slot's oldest entry and frees it; a note at tick 480 ended at 960 gets duration 480. A
// note-off with no waiting note does nothing.
void NotePairing::noteOff(midiTrack& track, int channel, int key, std::int32_t tick) {
    const auto slot = static_cast<std::size_t>(slotOf(channel, key));
    const int entry = first_[slot];
    if (entry < 0)
        return;
    Waiting& w = waiting_[static_cast<std::size_t>(entry)];
    NoteOnEvent& note = noteAt(track, w.position);
    note.duration = tick - note.tick;
    first_[slot] = w.next;
    w.next = freeWaiting_;
    freeWaiting_ = entry;
}

// Calls come in list order, so each channel's list stays sorted by position, as `upper_bound` in
// `endUnpaired` needs.
void NotePairing::soundOff(int channel, std::int32_t tick, int position) {
    soundOffs_[static_cast<std::size_t>(channel & 0x0F)].push_back({position, tick});
}

// With no later sound-off, the next waiting note of the slot decides. Example: note at tick 100,
// next at 200, gives 99; at the same tick, `max` gives 1.
void NotePairing::endUnpaired(midiTrack& track, const Waiting& w) {
    NoteOnEvent& note = noteAt(track, w.position);
    const auto& offs = soundOffs_[static_cast<std::size_t>(channel(note))];
    const auto off =
        std::upper_bound(offs.begin(), offs.end(), w.position,
                         [](int position, const SoundOff& s) { return position < s.position; });
    if (off != offs.end()) {
        note.duration = off->tick - note.tick;
        return;
    }
    if (track.song != nullptr)
        track.song->setMeasurePosition(note);
    if (w.next < 0) {
        note.duration = track.endTick - note.tick;
    } else {
        note.duration = std::max(
            noteAt(track, waiting_[static_cast<std::size_t>(w.next)].position).tick - note.tick - 1,
            1);
    }
    if (track.song != nullptr && track.song->log != nullptr)
        track.song->log->noteOffNotFound(note);
}

// The min-heap pops the smallest position; each pop pushes that slot's successor.
void NotePairing::finish(midiTrack& track) {
    // Each slot's waiting notes are in list order; merging the slots gives the order of the log.
    using Head = std::pair<int, int>;  // list index, entry
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (const int slot : usedSlots_) {
        if (const int entry = first_[static_cast<std::size_t>(slot)]; entry >= 0) {
            heads.emplace(waiting_[static_cast<std::size_t>(entry)].position, entry);
        }
    }
    while (!heads.empty()) {
        const Waiting& w = waiting_[static_cast<std::size_t>(heads.top().second)];
        heads.pop();
        endUnpaired(track, w);
        if (w.next >= 0)
            heads.emplace(waiting_[static_cast<std::size_t>(w.next)].position, w.next);
    }
    clear();
}

// Only the listed slots are reset, not all 4096 entries of both arrays.
void NotePairing::clear() {
    for (const int slot : usedSlots_) {
        first_[static_cast<std::size_t>(slot)] = -1;
        last_[static_cast<std::size_t>(slot)] = -1;
    }
    usedSlots_.clear();
    waiting_.clear();
    freeWaiting_ = -1;
    for (auto& offs : soundOffs_) offs.clear();
}

}  // namespace qz
