// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small songs built in code, as reading would leave them: tracks of resolved notes with their
// durations, the track and song extents set, the measure table built.

#include <algorithm>
#include <memory>
#include <string>

#include "song/song.h"

namespace qz::test {

// Every event is stamped with its track's number as sourceTrack. Call finish() once all events are
// in, so the song's extents and measure table match them.
class SongBuilder {
  public:
    // The division is stored in 16 bits. A division of 0 is allowed and is used to test counting
    // in single ticks.
    explicit SongBuilder(int division = 480) {
        song.division = static_cast<std::uint16_t>(division);
    }

    // Track numbers are positions in song.tracks. The first track made becomes song.firstTrack.
    midiTrack& track(const std::string& name = {}) {
        const auto number = static_cast<std::int32_t>(song.tracks.size());
        song.tracks.push_back(std::make_unique<midiTrack>(&song, number, name));
        if (number == 0)
            song.firstTrack = song.tracks.front().get();
        return *song.tracks.back();
    }

    // Key and velocity are narrowed to one byte unchecked. The duration is set before insertion,
    // as reading would leave a resolved note.
    NoteOnEvent* note(midiTrack& t, std::int32_t tick, int key, std::int32_t duration,
                      int channel = 0, int velocity = 100) {
        auto* n = new NoteOnEvent(tick, channel);
        n->key = static_cast<std::uint8_t>(key);
        n->velocity = static_cast<std::uint8_t>(velocity);
        n->duration = duration;
        return add(t, n);
    }
    PitchBendEvent* bend(midiTrack& t, std::int32_t tick, int signedBend, int channel = 0) {
        auto* b = new PitchBendEvent(tick, channel);
        // The bend is stored offset by 8192, so a signed bend of 0 becomes the centre value 8192.
        b->bend = static_cast<std::int16_t>(signedBend + 8192);
        return add(t, b);
    }
    ProgramChangeEvent* program(midiTrack& t, std::int32_t tick, int program, int channel = 0) {
        auto* p = new ProgramChangeEvent(tick, channel);
        p->program = static_cast<std::uint8_t>(program);
        return add(t, p);
    }
    ControlChangeEvent* control(midiTrack& t, std::int32_t tick, int controller, int value,
                                int channel = 0) {
        auto* c = new ControlChangeEvent(tick, channel);
        c->controller = static_cast<std::uint8_t>(controller);
        c->value = static_cast<std::uint8_t>(value);
        return add(t, c);
    }
    TempoEvent* tempo(midiTrack& t, std::int32_t tick, std::int32_t microseconds) {
        return add(t, new TempoEvent(tick, microseconds));
    }

    /// The song's extents as reading sets them: the last track end and the first note.
    midiSong& finish() {
        // firstNoteTick starts at 0x7FFFFFFF, and only tracks with a first note (firstNoteTick >=
        // 0) lower it, so a song without notes keeps that value.
        song.lastTick = 0;
        song.firstNoteTick = 0x7FFFFFFF;
        for (const auto& t : song.tracks) {
            song.lastTick = std::max(song.lastTick, t->endTick);
            if (t->firstNoteTick >= 0)
                song.firstNoteTick = std::min(song.firstNoteTick, t->firstNoteTick);
        }
        song.buildMeasureTable();
        return song;
    }

    midiSong song;

  private:
    template <typename Event>
    Event* add(midiTrack& t, Event* e) {
        // The last insertEvent argument is false here. The track-edit tests show that such
        // insertions are not undone by rollBack, unlike one made with true.
        e->sourceTrack = t.number;
        t.insertEvent(e, true, false);
        return e;
    }
};

}  // namespace qz::test
