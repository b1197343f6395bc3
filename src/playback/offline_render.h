#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

struct RenderResult {
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

/// Seconds of sound written after the last group, so that the last notes ring out.
inline constexpr int kRenderDecaySeconds = 2;

/// Plays the groups through the built-in synthesizer, without an audio driver and faster than real
/// time, into a 16-bit stereo WAV file at `path`, followed by two seconds of decay. The file is
/// written beside its final name and renamed into place, so a failure leaves no partial file.
RenderResult renderWav(std::span<const TimedGroup> groups, const RenderOptions& options,
                       const std::string& path);

}  // namespace qz
