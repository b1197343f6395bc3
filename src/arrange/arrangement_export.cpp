// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrange/arrangement_export.h"

#include <memory>
#include <utility>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/setup_sequence.h"
#include "song/smf_reader.h"
#include "song/smf_writer.h"

namespace qz {

namespace {

/// Goes in before the set-up events: writing orders the events of one tick by their creation, so
/// those of tick 0 follow it.
void addBaseTempo(midiSong& song, midiTrack& playList, const SongRoles& roles, int speedPercent) {
    auto tempo =
        std::make_unique<TempoEvent>(0, tempoAtSpeed(baseTempo(song, roles), speedPercent));
    tempo->sourceTrack = -1;  // owned by the play list
    playList.insertEvent(tempo.release(), true, true);
}

void addRoledChannelSetup(midiTrack& playList, const SongRoles& roles, int size) {
    for (int i = 0; i < 16; ++i) {
        const std::int32_t role = roles.channelRoles[static_cast<std::size_t>(i)];
        if (role == -1)
            continue;
        for (auto& e : channelSetup(i, role, size)) {
            // Owned by the play list, so that emptying it destroys them with the generated notes.
            e->sourceTrack = -1;
            playList.insertEvent(e.release(), true, true);
        }
    }
}

/// Writing a track pairs its notes with the note-offs it made for them, which can hand a note of
/// one key the end of another that overlaps it. The notes are the song's own, so their durations
/// are put back afterwards.
class DurationSnapshot {
  public:
    explicit DurationSnapshot(const midiTrack& list) {
        for (anyEvent* e : list.events) {
            if (e != nullptr && e->kind() == kNoteOn) {
                auto* note = static_cast<NoteOnEvent*>(e);
                saved_.emplace_back(note, note->duration);
            }
        }
    }
    void restore() const {
        for (const auto& [note, duration] : saved_) note->duration = duration;
    }

  private:
    std::vector<std::pair<NoteOnEvent*, std::int32_t>> saved_;
};

ByteSink playListChunk(midiTrack& playList) {
    const DurationSnapshot durations(playList);
    ByteSink chunk;
    writeTrack(playList, chunk);
    durations.restore();
    return chunk;
}

}  // namespace

ByteSink exportArrangement(midiSong& song, midiTrack& playList, const SongRoles& roles,
                           const ArrangementOptions& options, ExportTempo tempo) {
    playList.releaseOwnedEvents();
    arrange(song, playList, options);
    if (tempo == ExportTempo::BaseTempo)
        addBaseTempo(song, playList, roles, options.speedPercent);
    addRoledChannelSetup(playList, roles, options.size);
    const ByteSink chunk = playListChunk(playList);

    midiSong exportSong;
    exportSong.division = song.division;
    loadTrackChunk(exportSong, chunk);
    ByteSink file;
    exportSong.write(file);
    return file;
}

}  // namespace qz
