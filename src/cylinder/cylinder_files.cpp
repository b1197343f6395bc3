// SPDX-License-Identifier: GPL-3.0-or-later
// The cylinder as data: its CSV listing and the MIDI file of one turn.

#include <algorithm>
#include <cstdio>
#include <memory>

#include "arrange/setup_sequence.h"
#include "cylinder/cylinder_outputs.h"
#include "song/smf_writer.h"

namespace qz {

std::string cylinderCsv(const CylinderFit& fit) {
    std::string csv = "angle_deg,tooth,key,status,source_key,role,tick\n";
    csv.reserve(csv.size() + fit.notes.size() * 40);
    char row[128];
    for (const PinNote& n : fit.notes) {
        const int length = std::snprintf(row, sizeof row, "%.3f,%d,%d,%s,%d,%s,%d\n", n.angle,
                                         n.tooth, n.key, pinStatusName(n.status), n.note.key,
                                         roleName(n.note.role), n.note.tick);
        csv.append(row, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof row} - 1)));
    }
    return csv;
}

ByteSink cylinderMidi(const Cylinder& cylinder) {
    const CylinderFit& fit = cylinder.fit;
    midiSong song;
    song.format = 0;
    song.division = static_cast<std::uint16_t>(fit.division);
    song.tracks.push_back(std::make_unique<midiTrack>(&song, 0));
    song.firstTrack = song.tracks.front().get();
    midiTrack& track = *song.firstTrack;

    // Made in the order they go out at one tick: the tempo, the set-up, the notes; the time order
    // is tick, then creation.
    track.add(new TempoEvent(0, fit.baseTempo));
    for (int channel = 0; channel < 16; ++channel) {
        const std::int32_t role = cylinder.channelRoles[static_cast<std::size_t>(channel)];
        if (role == -1)
            continue;
        for (auto& e : channelSetup(channel, role, cylinder.boxSize)) track.add(e.release());
    }
    const std::vector<StripNote> sounding = cylinderSoundingNotes(fit);
    for (const StripNote& n : sounding) {
        auto* note = new NoteOnEvent(n.tick, n.channel);
        note->key = n.key;
        note->velocity = n.velocity;
        note->duration = n.duration;
        track.add(note);
    }
    // A player that loops the file comes round after a whole turn, as the drum does.
    if (!sounding.empty()) {
        auto* end = new MarkerEvent(static_cast<std::int32_t>(fit.turnEndTick()));
        end->setText("turn");
        track.add(end);
    }
    std::stable_sort(
        track.events.begin(), track.events.end(),
        [](const anyEvent* a, const anyEvent* b) { return compareEvents(*a, *b) < 0; });
    track.resolved = true;

    ByteSink file;
    song.write(file);
    return file;
}

}  // namespace qz
