// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "playback/synth_engine.h"
#include "song/atomic_file.h"

namespace qz {

class anyEvent;
class midiTrack;

/// A group of events and when the sequencer would send it, in microseconds from the start.
struct TimedGroup {
    std::int64_t dueMicros = 0;
    std::vector<const anyEvent*> events;  // refers to the list's events
};

/// The groups of one pass of `list` at `tempo` (microseconds per quarter note) and the list's
/// division, due exactly when the sequencer would send them; the first group is due at
/// `startMicros`, and a tempo event takes effect from its group on. Expands the note durations
/// into note-offs first, as a start of the sequencer does.
std::vector<TimedGroup> scheduleGroups(midiTrack& list, std::int32_t tempo,
                                       std::int64_t startMicros = 0);

struct RenderOptions {
    std::string soundFont;
    int sampleRate = 44100;  // 8000 to 96000
};

/// What a render came to. Rendering never throws: a file that cannot be written is an error's
/// text here.
struct RenderResult {
    std::string error;     // empty on success
    bool stopped = false;  // ended early when asked to
    bool ok() const { return error.empty(); }
};

/// Asked between blocks of sound whether to end a render early (an interrupt).
using StopRequest = std::function<bool()>;

/// Seconds of sound written after the last group, so that the last notes ring out.
inline constexpr int kRenderDecaySeconds = 2;

/// Plays timed groups through the built-in synthesizer, without an audio driver and faster than
/// real time, into a 16-bit stereo WAV file, followed by two seconds of decay. Everything that can
/// refuse a render (the sample rate, the length, the SoundFont) is checked when it is made, before
/// any sound is rendered or any file is touched.
class WavRender {
  public:
    /// Refers to `groups`, which must outlive it.
    WavRender(std::span<const TimedGroup> groups, const RenderOptions& options);

    /// Why the render cannot run; empty when it can.
    const std::string& error() const { return error_; }
    /// Writes the whole file to `out` and leaves it to the caller to commit; `stopped` when `stop`
    /// asked for an end before the last block, the error's text when `out` could not take it.
    RenderResult writeTo(OutputFile& out, const StopRequest& stop = {});

  private:
    /// Why the render cannot run, checked without rendering; measures `totalFrames_` on the way.
    std::string check(const RenderOptions& options);
    /// `writeTo` without the catching: returns false when stopped. Raises FileWriteError.
    bool render(OutputFile& out, const StopRequest& stop);

    std::span<const TimedGroup> groups_;
    int sampleRate_;
    std::int64_t totalFrames_ = 0;
    // In creation order, so that the synth goes before its settings.
    FluidSettings settings_;
    FluidSynth synth_;
    std::string error_;
};

/// Renders the groups into a WAV file at `path` (see `OutputFile`: a plain file is written beside
/// its final name and renamed into place, so a failure leaves no partial file).
RenderResult renderWav(std::span<const TimedGroup> groups, const RenderOptions& options,
                       const std::string& path);

}  // namespace qz
