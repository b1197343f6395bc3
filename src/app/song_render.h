// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/arrangement_options.h"
#include "playback/offline_render.h"
#include "song/song.h"
#include "cylinder/cylinder_fit.h"
#include "strip/strip_fit.h"

namespace qz {

/// One pass of a song's music-box arrangement, ready to render through the built-in synthesizer
/// into a WAV file as Play would sound it with a fully wound spring at the base tempo: the reset
/// message, the set-up sequence, then the arrangement (or, for a paper-strip box, what its strip
/// holds), each group at the time the sequencer would send it.
class SongRender {
  public:
    /// Reads, classifies (with the options' chosen roles) and arranges the song, at the options'
    /// speed, and prepares the synthesizer. Raises
    /// `MidiReadError` when the song cannot be read, `StripError` when it cannot be laid out on
    /// the strip of `paperStrip`, or on a drum for the comb of `cylinder`.
    SongRender(const std::string& midiPath, const ArrangementOptions& options,
               const RenderOptions& render,
               const std::optional<PaperStripBox>& paperStrip = std::nullopt,
               const std::optional<CylinderBox>& cylinder = std::nullopt);

    /// The song's tracks, for checking the roles chosen in the options.
    int trackCount() const { return song_.trackListCount(); }
    /// Whether the arrangement kept no note, so that the render holds silence only.
    bool silent() const { return silent_; }
    /// Why the song cannot be rendered (too long, no SoundFont, ...); empty when it can.
    const std::string& error() const { return wav_->error(); }
    /// As `WavRender::writeTo`.
    RenderResult writeTo(OutputFile& out, const StopRequest& stop = {}) {
        return wav_->writeTo(out, stop);
    }

  private:
    /// The set-up sequence, whose events it owns.
    struct SetupList {
        explicit SetupList(midiSong& song) : list(&song, 0) {}
        ~SetupList() { list.deleteAllEvents(); }
        midiTrack list;
    };

    midiSong song_;
    SetupList setup_{song_};
    PlayListOwner playList_{song_};
    std::vector<TimedGroup> groups_;
    bool silent_ = false;
    std::optional<WavRender> wav_;
};

}  // namespace qz
