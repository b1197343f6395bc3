// SPDX-License-Identifier: GPL-3.0-or-later
#include "song/smf_writer.h"

#include <cstring>

namespace qz {

namespace {

void appendTag(ByteSink& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void appendBigEndian(ByteSink& out, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

/// What writing leaves behind: nothing for a later roll-back to undo. Only the song's own tracks
/// own their removed events; a work list's removed-events list refers to song notes.
void forgetEdits(midiTrack& track) {
    track.removedEvents.clear();
    track.journal.clear();
}

void destroyRemovedEvents(midiTrack& songTrack) {
    for (anyEvent* e : songTrack.removedEvents) delete e;
    songTrack.removedEvents.clear();
}

/// The reset messages reading took out go back in front: GM first, then GS or else XG.
void appendResetMessages(midiSong& song, midiTrack& track) {
    if (song.resetFlags & kResetGm) track.add(&song.gmSystemOn);
    if (song.resetFlags & kResetGs) {
        track.add(&song.gsReset);
    } else if (song.resetFlags & kResetXg) {
        track.add(&song.xgSystemOn);
    }
}

/// Writes one event with running status. A first data byte with its top bit set (kept as read
/// from a damaged file) would be taken for a status byte when read back, so such an event always
/// carries its status.
void writeEvent(const anyEvent& e, std::int32_t& lastTick, std::uint8_t& runningStatus, ByteSink& body,
                ByteSink& out) {
    writeVarLen(out, e.tick - lastTick);
    body.clear();
    e.writeBody(body);
    const bool ambiguous = !body.empty() && body.front() >= 0x80;
    if (e.status != runningStatus || e.status >= 0xF0 || ambiguous) {
        out.push_back(e.status);
        runningStatus = e.status;
    }
    out.insert(out.end(), body.begin(), body.end());
    lastTick = e.tick;
}

}  // namespace

void writeTrack(midiTrack& track, ByteSink& out) {
    track.expandDurations();
    appendTag(out, "MTrk");
    const std::size_t lengthAt = out.size();
    appendBigEndian(out, 0, 4);

    std::int32_t lastTick = 0;
    std::uint8_t runningStatus = 0;
    ByteSink body;
    for (const anyEvent* e : track.events) {
        if (e != nullptr && e->status != 0) writeEvent(*e, lastTick, runningStatus, body, out);
    }
    out.push_back(0);
    out.push_back(track.endEvent.status);
    track.endEvent.writeBody(out);

    const auto length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i) out[lengthAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * (3 - i)));

    track.resolveDurations();
    forgetEdits(track);
}

void midiSong::write(ByteSink& out) {
    appendTag(out, "MThd");
    appendBigEndian(out, 6, 4);
    const bool merged = format == 0;
    appendBigEndian(out, merged ? 0 : 1, 2);
    appendBigEndian(out, merged ? 1 : static_cast<std::uint32_t>(tracks.size()) & 0xFFFFu, 2);
    appendBigEndian(out, division, 2);

    for (auto& t : tracks) destroyRemovedEvents(*t);
    if (merged) {
        midiTrack all(this, 0);
        appendResetMessages(*this, all);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            for (anyEvent* e : tracks[i]->events) {
                if (e != nullptr && (i == 0 || e->kind() != kTrackName)) all.add(e);
            }
            forgetEdits(*tracks[i]);
        }
        all.resolved = true;
        writeTrack(all, out);
        return;
    }
    if (!tracks.empty()) appendResetMessages(*this, *tracks.front());
    for (auto& t : tracks) writeTrack(*t, out);
}

}  // namespace qz
