// SPDX-License-Identifier: GPL-3.0-or-later
#include "song/track.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "song/note_pairing.h"
#include "song/song.h"

namespace qz {

midiTrack::midiTrack(midiSong* owner, std::int32_t trackNumber, const std::string& trackName)
    : song(owner),
      number(trackNumber),
      name(trackName.empty() ? "Track" + std::to_string(trackNumber) : trackName) {}

void midiTrack::pack() { std::erase(events, nullptr); }

void midiTrack::setMeasurePosition(anyEvent& e) const {
    if (song != nullptr) song->setMeasurePosition(e);
}

int midiTrack::insertEvent(anyEvent* e, bool sorted, bool journaled) {
    setMeasurePosition(*e);
    if (journaled)
        journal.add('+', eventIdentity(*e));
    if (e->kind() == kNoteOn) {
        const auto* note = static_cast<const NoteOnEvent*>(e);
        const std::int64_t end = std::int64_t{e->tick} + note->duration;
        if (end > endTick) endTick = static_cast<std::int32_t>(std::min<std::int64_t>(end, INT32_MAX));
        if (firstNoteTick == -1 || e->tick < firstNoteTick) firstNoteTick = e->tick;
    }
    if (const int ch = channel(*e); ch >= 0) channels |= static_cast<std::uint16_t>(1u << ch);
    if (!sorted) {
        events.push_back(e);
        return 0;
    }
    const auto later = std::find_if(events.begin(), events.end(),
                                    [t = e->tick](const anyEvent* x) { return x != nullptr && x->tick > t; });
    const auto index = static_cast<int>(later - events.begin());
    events.insert(later, e);
    return index;
}

namespace {

bool isReferenceMessage(const midiSong* song, const anyEvent* e) {
    return song != nullptr && (e == &song->gmSystemOn || e == &song->gsReset || e == &song->xgSystemOn);
}

bool isSoundOff(const anyEvent& e) {
    const int c = static_cast<const ControlChangeEvent&>(e).controller;
    return c == 120 || c == 123;
}

}  // namespace

void midiTrack::resolveDurations() {
    if (resolved) return;
    const auto pairing = std::make_unique<NotePairing>();
    const int n = count();
    for (int i = 0; i < n; ++i) {
        anyEvent* e = events[static_cast<std::size_t>(i)];
        if (e == nullptr) continue;
        switch (e->kind()) {
            case kNoteOn:
                pairing->noteOn(channel(*e), static_cast<const NoteOnEvent&>(*e).key, i);
                break;
            case kNoteOff:
                pairing->noteOff(*this, channel(*e), static_cast<const NoteOnEvent&>(*e).key,
                                 e->tick);
                break;
            case kControlChange:
                if (isSoundOff(*e))
                    pairing->soundOff(channel(*e), e->tick, i);
                break;
            default:
                break;
        }
    }
    pairing->finish(*this);
    for (auto& slot : events) {
        if (slot == nullptr) continue;
        const int k = slot->kind();
        if (k == kSysex && isReferenceMessage(song, slot)) {
            slot = nullptr;
        } else if (k == kNoteOff) {
            delete slot;
            slot = nullptr;
        }
    }
    pack();
    resolved = true;
}

namespace {

/// Where a note ends at the very tick at which its key is struck again on its channel, the
/// note-off must go out first: sent after the new note-on it would silence the note just struck.
/// Each such note-off moves to just before the first note-on of its key at that tick; every other
/// event keeps its place. A note of no length is its own re-strike and keeps its note-off after
/// its note-on (`zeroLength`, sorted, lists those note-offs).
void putReleasesBeforeRestrikes(std::vector<anyEvent*>& events, const std::vector<const anyEvent*>& zeroLength) {
    constexpr int kNone = -1;
    std::array<int, 16 * 128> firstStrike;  // per channel and key: index in the tick's group
    firstStrike.fill(kNone);
    std::vector<std::size_t> struck;  // the entries a group set, cleared after it: a large song
                                      // has as many groups as ticks with events
    std::vector<anyEvent*> group;
    std::vector<std::vector<anyEvent*>> before;  // per index in the group: note-offs to send first
    auto keyOf = [](const anyEvent& e) {
        return channel(e) * 128 + static_cast<const NoteOnEvent&>(e).key;
    };
    for (std::size_t begin = 0; begin < events.size();) {
        std::size_t end = begin + 1;
        while (end < events.size() && events[end]->tick == events[begin]->tick) ++end;
        bool moves = false;
        for (std::size_t i = begin; i < end; ++i) {
            const anyEvent& e = *events[i];
            if (e.kind() == kNoteOn) {
                int& first = firstStrike[static_cast<std::size_t>(keyOf(e))];
                if (first == kNone) {
                    first = static_cast<int>(i - begin);
                    struck.push_back(static_cast<std::size_t>(keyOf(e)));
                }
            } else if (e.kind() == kNoteOff && firstStrike[static_cast<std::size_t>(keyOf(e))] != kNone &&
                       !std::binary_search(zeroLength.begin(), zeroLength.end(), &e)) {
                moves = true;
            }
        }
        if (moves) {
            group.assign(events.begin() + static_cast<std::ptrdiff_t>(begin),
                         events.begin() + static_cast<std::ptrdiff_t>(end));
            before.assign(group.size(), {});
            std::vector<bool> moved(group.size(), false);
            for (std::size_t i = 0; i < group.size(); ++i) {
                const anyEvent& e = *group[i];
                if (e.kind() != kNoteOff || std::binary_search(zeroLength.begin(), zeroLength.end(), &e))
                    continue;
                const int first = firstStrike[static_cast<std::size_t>(keyOf(e))];
                if (first == kNone || static_cast<std::size_t>(first) > i) continue;
                before[static_cast<std::size_t>(first)].push_back(group[i]);
                moved[i] = true;
            }
            std::size_t out = begin;
            for (std::size_t i = 0; i < group.size(); ++i) {
                for (anyEvent* off : before[i]) events[out++] = off;
                if (!moved[i]) events[out++] = group[i];
            }
        }
        for (const std::size_t slot : struck) firstStrike[slot] = kNone;
        struck.clear();
        begin = end;
    }
}

}  // namespace

void midiTrack::expandDurations() {
    if (!resolved) return;
    std::vector<const anyEvent*> zeroLength;
    std::optional<MeasureCursor> cursor;
    if (song != nullptr)
        cursor.emplace(*song);
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const anyEvent* e = events[static_cast<std::size_t>(i)];
        if (e == nullptr || e->kind() != kNoteOn) continue;
        const auto* note = static_cast<const NoteOnEvent*>(e);
        const std::int64_t endAt = std::int64_t{note->tick} + note->duration;
        auto* off = new NoteOnEvent(static_cast<std::int32_t>(std::clamp<std::int64_t>(endAt, 0, INT32_MAX)),
                                    channel(*note));
        off->key = note->key;
        // The note-off belongs to the list that holds it, so that clearing a played work list
        // with `releaseOwnedEvents` reclaims it.
        off->sourceTrack = -1;
        if (cursor)
            cursor->setMeasurePosition(*off);
        events.push_back(off);
        if (note->duration <= 0) zeroLength.push_back(off);
        if (off->tick > endTick) endTick = off->tick;
    }
    pack();
    std::stable_sort(events.begin(), events.end(), eventLess);
    std::sort(zeroLength.begin(), zeroLength.end());
    putReleasesBeforeRestrikes(events, zeroLength);
    resolved = false;
}

void midiTrack::deleteAllEvents() {
    for (anyEvent* e : events) delete e;
    events.clear();
}

void midiTrack::releaseOwnedEvents() {
    for (anyEvent* e : events) {
        if (e != nullptr && e->sourceTrack == -1) delete e;
    }
    events.clear();
}

int midiTrack::primaryChannel() const {
    for (int c = 0; c < 16; ++c) {
        if (channels & (1u << c)) return c;
    }
    return 255;
}

int midiTrack::firstProgram() const {
    for (const anyEvent* e : events) {
        if (e != nullptr && e->kind() == kProgramChange) return static_cast<const ProgramChangeEvent*>(e)->program;
    }
    return 0;
}

int midiTrack::bendRange(std::int32_t t) const {
    int result = 2;
    unsigned parameter = 0xFFFF;
    // The last three events are never examined: the data entry is taken only once the
    // parameter selection that precedes it is followed by more of the track.
    for (int i = 0; i < count() - 3; ++i) {
        const anyEvent* e = events[static_cast<std::size_t>(i)];
        if (e == nullptr) continue;
        if (e->tick > t) break;
        if (e->kind() != kControlChange) continue;
        const auto* cc = static_cast<const ControlChangeEvent*>(e);
        if (cc->controller == 101) parameter = (parameter & 0xFF00u) | cc->value;
        if (cc->controller == 100) parameter = (parameter & 0x00FFu) | (unsigned{cc->value} << 8);
        if (cc->controller == 6 && parameter == 0) result = cc->value;
    }
    return result;
}

}  // namespace qz
