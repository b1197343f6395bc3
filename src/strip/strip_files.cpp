// SPDX-License-Identifier: GPL-3.0-or-later
// The strip as data: its CSV listing and the MIDI file of what the box plays.

#include <algorithm>
#include <cstdio>
#include <memory>

#include "arrange/arrangement.h"
#include "arrange/setup_sequence.h"
#include "song/smf_writer.h"
#include "strip/strip_outputs.h"

namespace qz {

// Writes one CSV row per fitted note, in the fit's placing order. x is printed to three decimals,
// key is the comb key taken (or the transposed key when off the comb), and source_key is the
// arranged key before transposing.
std::string stripCsv(const StripFit& fit) {
    std::string csv = "x_mm,line,key,status,source_key,role,tick\n";
    csv.reserve(csv.size() + fit.notes.size() * 40);
    char row[128];
    for (const FittedNote& n : fit.notes) {
        const int length =
            std::snprintf(row, sizeof row, "%.3f,%d,%d,%s,%d,%s,%d\n", n.x, n.line, n.key,
                          statusName(n.status), n.note.key, roleName(n.note.role), n.note.tick);
        // snprintf returns the length it would have written, or a negative number on failure;
        // clamping to 0..127 appends only what the buffer actually holds.
        csv.append(row, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof row} - 1)));
    }
    return csv;
}

// Builds a format-0 song with one track: a tempo event at tick 0, the set-up events of each used
// channel, every note with its duration, and an optional "turn" marker. It then sorts them and
// writes the file into a byte sink.
ByteSink combMidi(const CombMidi& what) {
    midiSong song;
    song.format = 0;
    song.division = static_cast<std::uint16_t>(what.division);
    song.tracks.push_back(std::make_unique<midiTrack>(&song, 0));
    song.firstTrack = song.tracks.front().get();
    midiTrack& track = *song.firstTrack;

    // Made in the order they go out at one tick: the tempo, the set-up, the notes; the time order
    // is tick, then creation.
    track.add(new TempoEvent(0, what.baseTempo));
    for (int channel = 0; channel < 16; ++channel) {
        const std::int32_t role = what.channelRoles[static_cast<std::size_t>(channel)];
        // A role of -1 marks an unused channel, which gets no set-up events.
        if (role == -1)
            continue;
        for (auto& e : channelSetup(channel, role, what.boxSize)) track.add(e.release());
    }
    for (const StripNote& n : what.notes) {
        auto* note = new NoteOnEvent(n.tick, n.channel);
        note->key = n.key;
        note->velocity = n.velocity;
        note->duration = n.duration;
        track.add(note);
    }
    if (what.turnEnd) {
        auto* end = new MarkerEvent(*what.turnEnd);
        end->setText("turn");
        track.add(end);
    }
    // Stable, so events that compareEvents ranks equal keep the order in which they were added
    // above.
    std::stable_sort(
        track.events.begin(), track.events.end(),
        [](const anyEvent* a, const anyEvent* b) { return compareEvents(*a, *b) < 0; });
    track.resolved = true;

    ByteSink file;
    song.write(file);
    return file;
}

// Plays only the placed holes, at the fit's division and the strip's tempo and channel set-up,
// with no turn marker.
ByteSink stripMidi(const PaperStrip& strip) {
    return combMidi({strip.fit.division, strip.baseTempo, strip.channelRoles, strip.boxSize,
                     soundingNotes(strip.fit), std::nullopt});
}

}  // namespace qz
