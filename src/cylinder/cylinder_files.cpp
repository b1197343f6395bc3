// SPDX-License-Identifier: GPL-3.0-or-later
// The cylinder as data: its CSV listing and the MIDI file of one turn.

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cylinder/cylinder_outputs.h"
#include "strip/strip_outputs.h"

namespace qz {

std::string cylinderCsv(const CylinderFit& fit) {
    std::string csv = "angle_deg,tooth,key,status,source_key,role,tick\n";
    // Each row takes a few dozen characters, so reserving about 40 per note spares most
    // reallocations of the growing string.
    csv.reserve(csv.size() + fit.notes.size() * 40);
    char row[128];
    for (const PinNote& n : fit.notes) {
        // snprintf returns the length it would have written; clamping it to the buffer less its
        // terminator appends only what was actually written, and nothing when it fails with a
        // negative value.
        const int length = std::snprintf(row, sizeof row, "%.3f,%d,%d,%s,%d,%s,%d\n", n.angle,
                                         n.tooth, n.key, pinStatusName(n.status), n.note.key,
                                         roleName(n.note.role), n.note.tick);
        csv.append(row, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof row} - 1)));
    }
    return csv;
}

ByteSink cylinderMidi(const Cylinder& cylinder) {
    const CylinderFit& fit = cylinder.fit;
    std::vector<StripNote> sounding = cylinderSoundingNotes(fit);
    std::optional<std::int32_t> turnEnd;
    // A fit with no pins gets no turn's end, so the file marks one only when something sounds.
    if (!sounding.empty())
        turnEnd = static_cast<std::int32_t>(fit.turnEndTick());
    return combMidi({fit.division, fit.baseTempo, cylinder.channelRoles, cylinder.boxSize,
                     std::move(sounding), turnEnd});
}

}  // namespace qz
