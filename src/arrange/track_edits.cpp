// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrange/track_edits.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "song/song.h"

namespace qz {

namespace {

/// Where each identity sits in the track, built once per roll-back so that every journal line is
/// found without walking the track. An insertion shifts the slots after it, so it marks the index
/// for rebuilding on the next look-up.
class SlotIndex {
  public:
    explicit SlotIndex(midiTrack& track) : track_(track) {}

    /// The list index of the event with this identity; -1 when none is in the track.
    int find(std::int32_t identity) {
        if (stale_)
            rebuild();
        const auto at =
            std::lower_bound(entries_.begin(), entries_.end(), identity,
                             [](const Entry& e, std::int32_t id) { return e.identity < id; });
        if (at == entries_.end() || at->identity != identity)
            return -1;
        return at->index;
    }
    void forget(std::int32_t identity) {
        const auto at =
            std::lower_bound(entries_.begin(), entries_.end(), identity,
                             [](const Entry& e, std::int32_t id) { return e.identity < id; });
        if (at != entries_.end() && at->identity == identity)
            at->index = -1;
    }
    void invalidate() { stale_ = true; }

  private:
    struct Entry {
        std::int32_t identity;
        int index;
    };

    void rebuild() {
        entries_.clear();
        for (int i = 0; i < track_.count(); ++i) {
            if (const anyEvent* e = track_.item(i))
                entries_.push_back({eventIdentity(*e), i});
        }
        // Reading creates a track's events in list order, so this is nearly always sorted already;
        // stable, so that of two slots holding one event the first is found.
        auto byIdentity = [](const Entry& a, const Entry& b) { return a.identity < b.identity; };
        if (!std::is_sorted(entries_.begin(), entries_.end(), byIdentity)) {
            std::stable_sort(entries_.begin(), entries_.end(), byIdentity);
        }
        stale_ = false;
    }

    midiTrack& track_;
    std::vector<Entry> entries_;
    bool stale_ = true;
};

NoteOnEvent* asNote(anyEvent* e) {
    return dynamic_cast<NoteOnEvent*>(e);
}

/// Puts a removed event back where a sorted insertion places it. Removals are undone in the
/// reverse order they were made, so the event is normally the last of the list.
void restoreRemoved(midiTrack& track, std::int32_t identity, SlotIndex& slots) {
    auto& removed = track.removedEvents;
    const auto found =
        std::find_if(removed.rbegin(), removed.rend(),
                     [identity](const anyEvent* e) { return eventIdentity(*e) == identity; });
    if (found == removed.rend())
        return;
    anyEvent* e = *found;
    removed.erase(std::next(found).base());
    track.insertEvent(e, true, false);
    slots.invalidate();
}

void undoLine(midiTrack& track, const TrackJournal::Line& line, SlotIndex& slots) {
    if (!line.hasIdentity)
        return;
    const std::int32_t id = line.identity;
    if (line.letter == '-') {
        restoreRemoved(track, id, slots);
        return;
    }
    if (line.letter != '+' && line.letter != 'M' && line.letter != 'K' && line.letter != 'D')
        return;
    const int index = slots.find(id);
    if (index < 0)
        return;
    anyEvent* e = track.item(index);
    if (line.letter == '+') {
        delete e;
        track.events[static_cast<std::size_t>(index)] = nullptr;
        slots.forget(id);
        return;
    }
    if (!line.hasValue)
        return;
    if (line.letter == 'M') {
        e->tick = line.value;
        updateExtents(track, *e);
    } else if (NoteOnEvent* note = asNote(e)) {
        if (line.letter == 'K')
            note->key = static_cast<std::uint8_t>(line.value);
        if (line.letter == 'D')
            note->duration = line.value;
    }
}

/// The extents of `updateExtents`, without the measure position.
void coverEvent(midiTrack& track, anyEvent& e) {
    if (e.tick < 0)
        e.tick = 0;
    track.endTick = std::max(track.endTick, e.tick);
    if (e.kind() == kNoteOn) {
        const std::int64_t end = std::int64_t{e.tick} + static_cast<const NoteOnEvent&>(e).duration;
        if (end > track.endTick)
            track.endTick = static_cast<std::int32_t>(std::min<std::int64_t>(end, INT32_MAX));
        if (track.firstNoteTick == -1 || e.tick < track.firstNoteTick)
            track.firstNoteTick = e.tick;
    }
}

void journaledMove(midiTrack& track, anyEvent& e, std::int32_t delta) {
    track.journal.add('M', eventIdentity(e), e.tick);
    e.tick = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{e.tick} + delta, 0, INT32_MAX));
    coverEvent(track, e);
}

}  // namespace

void updateExtents(midiTrack& track, anyEvent& e) {
    coverEvent(track, e);
    if (track.song != nullptr)
        track.song->setMeasurePosition(e);
}

void moveEvent(midiTrack& track, anyEvent& e, std::int32_t delta) {
    journaledMove(track, e, delta);
    if (track.song != nullptr)
        track.song->setMeasurePosition(e);
}

void moveEvent(midiTrack& track, anyEvent& e, std::int32_t delta, MeasureCursor& positions) {
    journaledMove(track, e, delta);
    positions.setMeasurePosition(e);
}

void removeEvent(midiTrack& track, anyEvent& e) {
    const auto found = std::find(track.events.begin(), track.events.end(), &e);
    if (found != track.events.end())
        removeEventAt(track, static_cast<int>(found - track.events.begin()));
}

void removeEventAt(midiTrack& track, int index) {
    anyEvent*& slot = track.events[static_cast<std::size_t>(index)];
    if (slot == nullptr)
        return;
    track.removedEvents.push_back(slot);
    track.journal.add('-', eventIdentity(*slot));
    slot = nullptr;
}

void setKeyJournaled(midiTrack& track, NoteOnEvent& note, int key) {
    track.journal.add('K', eventIdentity(note), note.key);
    note.key = static_cast<std::uint8_t>(key);
}

void setDurationJournaled(midiTrack& track, NoteOnEvent& note, std::int32_t duration) {
    track.journal.add('D', eventIdentity(note), note.duration);
    note.duration = duration;
}

void checkpoint(midiTrack& track, const std::string& label) {
    track.journal.addCheckpoint(label);
}

void rollBack(midiTrack& track) {
    SlotIndex slots(track);
    while (!track.journal.empty()) {
        const TrackJournal::Line line = track.journal.lastLine();
        if (line.letter == '@') {
            track.journal.pop_back();
            break;
        }
        undoLine(track, line, slots);
        track.journal.pop_back();
    }
    track.pack();
}

}  // namespace qz
