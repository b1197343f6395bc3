// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which track is the tune. A Standard MIDI File does not say, so each track is scored on how
// melody-like its notes are and given a role: melody, bass, busiest accompaniment or none. The
// roles decide what a small music box keeps and how each voice sounds.

#include <array>
#include <cstdint>
#include <vector>

#include "arrange/arrangement_options.h"
#include "song/song.h"

namespace qz {

/// The role of a track, held in `midiTrack::role` as its code.
enum class TrackRole : std::int32_t {
    Other = 0,      // no special role (also excluded and drum tracks)
    Bass = 1,       // lowest positive average key
    Melody = 2,     // lowest melody score among the tracks left
    Busiest = 3,    // most notes, the bass set aside
    SmallSong = 4,  // every track of a song with at most three channel-carrying tracks
};

inline TrackRole roleOf(const midiTrack& track) {
    return static_cast<TrackRole>(track.role);
}
inline void setRole(midiTrack& track, TrackRole role) {
    track.role = static_cast<std::int32_t>(role);
}

/// MIDI channel 10, counted from 0: a track whose lowest channel is this one is a drum track.
inline constexpr int kDrumChannel = 9;

/// What classification found for the song as a whole. Replaced by each classification.
struct SongRoles {
    /// Per channel (index 0 = MIDI channel 1): -1 when no track has it as primary channel,
    /// otherwise the role of such a track.
    std::array<std::int32_t, 16> channelRoles;
    std::int32_t bassTrack = 0;  // indices into the song's track list
    std::int32_t melodyTrack = 0;
    std::int32_t busiestTrack = 0;
    /// The melody track's `firstNoteTick` as classification left it, -1 when it has no notes.
    /// Arranging moves notes and so lowers the track's own value for good; the base tempo is
    /// taken here so that every Play of a song runs at the same tempo.
    std::int32_t melodyFirstNoteTick = -1;
    /// The song's first note as classification found it, -1 when the song has no notes: the
    /// base tempo's tick when the melody track has none (the conductor track of a small song).
    std::int32_t songFirstNoteTick = -1;
    /// Each track's role and first note tick as classification left them, so that the
    /// listener's choices can be made again, or undone, on a song that has since been arranged.
    std::vector<std::int32_t> classifiedTrackRoles;
    std::vector<std::int32_t> trackFirstNoteTicks;

    SongRoles() { channelRoles.fill(-1); }
};

/// General MIDI Woodblock (115) through Gunshot (127): percussive and sound-effect programs. A
/// track that starts with one of them is never chosen and never arranged.
inline bool isExcludedProgram(int program) {
    return program >= 115 && program <= 127;
}

/// A track is excluded when its first program change selects an excluded program.
inline bool isExcludedTrack(const midiTrack& track) {
    return isExcludedProgram(track.firstProgram());
}
inline bool isDrumTrack(const midiTrack& track) {
    return track.primaryChannel() == kDrumChannel;
}

/// Fills the statistics of every track (note count, keys, durations, velocities, melody score).
/// Meant for freshly read tracks; raises a track's `endTick` to its last event.
void computeTrackStatistics(midiSong& song);
/// Computes the statistics, gives every track its role and returns the song's roles. Run once per
/// loaded file, right after reading.
SongRoles classifyTracks(midiSong& song);

/// The roles after the listener's choices, from the roles classification gave `classified`:
/// every track first takes its classified role again, then each choice in turn gives its track
/// the role (off: role Other, and the arrangement leaves the track out), makes it the song's
/// melody, bass or busiest track, and sets its primary channel's entry to the role (-1 for off).
/// A chosen melody brings the base tempo with it. Choices naming no track of the song are
/// passed over.
SongRoles applyRoleChoices(midiSong& song, const SongRoles& classified, const RoleChoices& choices);

/// The first choice whose track the song does not have, or none.
std::optional<RoleChoice> choiceOutsideSong(const midiSong& song, const RoleChoices& choices);

/// The tempo (microseconds per quarter note) in force where the melody started when the song was
/// loaded, or where the song's first note stood when the melody track has no notes: what Play
/// takes as its base tempo.
std::int32_t baseTempo(midiSong& song, const SongRoles& roles);

}  // namespace qz
