#include "song/note_pairing.h"

#include <algorithm>

#include "song/log_sink.h"
#include "song/song.h"
#include "song/track.h"

namespace qz {

NotePairing::NotePairing() {
    first_.fill(-1);
    last_.fill(-1);
}

void NotePairing::noteOn(NoteOnEvent& note, int position) {
    int entry = freeWaiting_;
    if (entry >= 0) {
        freeWaiting_ = waiting_[static_cast<std::size_t>(entry)].next;
        waiting_[static_cast<std::size_t>(entry)] = {&note, position, -1};
    } else {
        entry = static_cast<int>(waiting_.size());
        waiting_.push_back({&note, position, -1});
    }
    const auto slot = static_cast<std::size_t>(slotOf(channel(note), note.key));
    if (last_[slot] < 0)
        usedSlots_.push_back(static_cast<int>(slot));
    if (first_[slot] < 0) {
        first_[slot] = entry;
    } else {
        waiting_[static_cast<std::size_t>(last_[slot])].next = entry;
    }
    last_[slot] = entry;
}

bool NotePairing::noteOff(int channel, int key, std::int32_t tick) {
    const auto slot = static_cast<std::size_t>(slotOf(channel, key));
    const int entry = first_[slot];
    if (entry < 0)
        return false;
    Waiting& w = waiting_[static_cast<std::size_t>(entry)];
    w.note->duration = tick - w.note->tick;
    first_[slot] = w.next;
    w.next = freeWaiting_;
    freeWaiting_ = entry;
    return true;
}

void NotePairing::soundOff(int channel, std::int32_t tick, int position) {
    soundOffs_[static_cast<std::size_t>(channel & 0x0F)].push_back({position, tick});
}

void NotePairing::endUnpaired(const midiTrack& track, const Waiting& w) {
    NoteOnEvent& note = *w.note;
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
        note.duration =
            std::max(waiting_[static_cast<std::size_t>(w.next)].note->tick - note.tick - 1, 1);
    }
    if (track.song != nullptr && track.song->log != nullptr)
        track.song->log->noteOffNotFound(note);
}

void NotePairing::finish(const midiTrack& track) {
    std::vector<const Waiting*> unpaired;
    for (const int slot : usedSlots_) {
        for (int entry = first_[static_cast<std::size_t>(slot)]; entry >= 0;
             entry = waiting_[static_cast<std::size_t>(entry)].next) {
            unpaired.push_back(&waiting_[static_cast<std::size_t>(entry)]);
        }
    }
    // The log reports them in list order.
    std::sort(unpaired.begin(), unpaired.end(),
              [](const Waiting* a, const Waiting* b) { return a->position < b->position; });
    for (const Waiting* w : unpaired) endUnpaired(track, *w);
    clear();
}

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
