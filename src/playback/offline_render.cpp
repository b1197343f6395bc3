// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/offline_render.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "playback/event_message.h"
#include "playback/group_clock.h"
#include "playback/synth_engine.h"
#include "song/events.h"
#include "song/track.h"

namespace qz {

// Renders a play list into a 16-bit stereo WAV file through FluidSynth. scheduleGroups splits the
// events into runs of equal tick and gives each run a due time in microseconds, following tempo
// events as it passes them. WavRender's constructor checks the sample rate, the song length and
// the SoundFont, then builds the settings and the synth, keeping the first problem as error_.
// writeTo writes the header, renders up to each group's due frame, plays the group, and finishes
// with a decay tail. renderWav joins these with an OutputFile that is committed only after a
// successful write.
std::vector<TimedGroup> scheduleGroups(midiTrack& list, std::int32_t tempo,
                                       std::int64_t startMicros) {
    list.expandDurations();
    const std::uint16_t division = playDivision(list);
    std::vector<TimedGroup> groups;
    GroupClock clock;
    bool anchored = false;
    for (const anyEvent* e : list.events) {
        if (e == nullptr)
            continue;
        // A new group starts whenever the tick differs from the last event's tick, so only
        // adjacent events of equal tick share a group.
        if (groups.empty() || e->tick != groups.back().events.back()->tick) {
            if (!anchored) {
                // The first group is due at startMicros, whatever its tick.
                clock.anchor(e->tick, startMicros, tempo, division);
                anchored = true;
            } else {
                const std::int32_t previous = groups.back().events.back()->tick;
                // A tempo change re-anchors at the previous group. e.g. at division 480, with
                // 500000 from tick 0 and 250000 set at tick 960, the group at tick 1440 is due
                // 960×1041 + 480×520 = 1248960 µs.
                if (tempo != clock.tempo())
                    clock.anchor(previous, clock.due(previous), tempo, division);
            }
            groups.push_back({clock.due(e->tick), {}});
        }
        groups.back().events.push_back(e);
        if (const EventMessage m = eventMessage(*e); m.kind == EventMessage::Tempo)
            tempo = m.tempo;
    }
    return groups;
}

namespace {

// Two 16-bit samples per frame, so each frame takes 4 bytes.
constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr std::int64_t kRenderBlock = 4096;  // frames per call to the synth

void playGroup(fluid_synth_t* synth, const TimedGroup& group) {
    for (const anyEvent* e : group.events) {
        const EventMessage m = eventMessage(*e);
        if (m.kind == EventMessage::Short)
            playShortMessage(synth, m.shortMessage);
        if (m.kind == EventMessage::Sysex)
            playSysex(synth, m.bytes);
    }
}

void putLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string wavHeader(int sampleRate, std::uint32_t dataBytes) {
    std::string h = "RIFF";
    // The RIFF size counts everything after its own eight bytes: 36 header bytes plus the data.
    putLe(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    putLe(h, 16, 4);
    putLe(h, 1, 2);  // PCM
    putLe(h, kChannels, 2);
    putLe(h, static_cast<std::uint32_t>(sampleRate), 4);
    // Byte rate, e.g. 44100 Hz × 4 = 176400 bytes a second.
    putLe(h, static_cast<std::uint32_t>(sampleRate) * kBytesPerFrame, 4);
    putLe(h, kBytesPerFrame, 2);
    putLe(h, 16, 2);
    h += "data";
    putLe(h, dataBytes, 4);
    return h;
}

/// Renders into an output file; the synth's output is written as it comes, so memory stays small
/// however long the song.
class WavRenderer {
  public:
    WavRenderer(fluid_synth_t* synth, OutputFile& out, const StopRequest& stop)
        : synth_(synth), out_(out), stop_(stop) {}

    /// Renders up to `frame`; false when asked to stop first.
    bool renderUntil(std::int64_t frame) {
        while (written_ < frame) {
            // The stop request is asked before each block, so a stop takes effect within 4096
            // frames.
            if (stop_ && stop_())
                return false;
            // At most one block per call keeps the fixed buffer from overflowing, e.g. 10000
            // frames go as 4096, 4096 and 1808.
            const auto n = static_cast<int>(std::min(kRenderBlock, frame - written_));
            fluid_synth_write_s16(synth_, n, buffer_.data(), 0, kChannels, buffer_.data(), 1,
                                  kChannels);
            // FluidSynth writes native 16-bit samples; WAV wants little-endian, as this machine is.
            out_.write({reinterpret_cast<const std::uint8_t*>(buffer_.data()),
                        static_cast<std::size_t>(n) * kBytesPerFrame});
            written_ += n;
        }
        return true;
    }

  private:
    fluid_synth_t* synth_;
    OutputFile& out_;
    const StopRequest& stop_;
    std::array<std::int16_t, kRenderBlock * kChannels> buffer_{};
    std::int64_t written_ = 0;
};

// Empty when the SoundFont passes all three tests; otherwise the text of the first test it fails.
std::string soundFontProblem(const std::string& soundFont) {
    if (soundFont.empty()) {
        return "no General MIDI SoundFont found in /usr/share/sounds/sf2 or "
               "/usr/share/soundfonts: install the package fluid-soundfont-gm";
    }
    if (::access(soundFont.c_str(), R_OK) != 0)
        return "cannot read the SoundFont " + soundFont + ": " + std::strerror(errno);
    if (!fluid_is_soundfont(soundFont.c_str()))
        return soundFont + " is not a SoundFont";
    return {};
}

}  // namespace

// Stops at the first problem it finds; synth_ is null whenever error_ is set.
WavRender::WavRender(std::span<const TimedGroup> groups, const RenderOptions& options)
    : groups_(groups), sampleRate_(options.sampleRate) {
    error_ = check(options);
    if (!error_.empty())
        return;
    silenceFluidSynthLog();
    settings_.reset(new_fluid_settings());
    if (!settings_) {
        error_ = "the synthesizer could not be set up";
        return;
    }
    // The rate is set before makeSynth, so the synth is created at this rate.
    fluid_settings_setnum(settings_.get(), "synth.sample-rate", sampleRate_);
    synth_ = makeSynth(settings_.get(), options.soundFont);
    if (!synth_)
        error_ = "cannot load the SoundFont " + options.soundFont;
}

std::string WavRender::check(const RenderOptions& options) {
    if (sampleRate_ < 8000 || sampleRate_ > 96000) {
        return "sample rate " + std::to_string(sampleRate_) + " is outside 8000 to 96000 Hz";
    }
    // A negative due time counts as 0.
    const std::int64_t lastDue =
        groups_.empty() ? 0 : std::max<std::int64_t>(0, groups_.back().dueMicros);
    // A WAV file holds at most 4 GiB, about six hours of CD sound. Asking before the frame count
    // keeps an absurdly long song from overflowing it.
    constexpr std::int64_t kLongestMicros = std::int64_t{1} << 40;  // about twelve days
    if (lastDue > kLongestMicros)
        return "the song is too long for a WAV file";
    // e.g. a last group due at 3000000 µs at 44100 Hz gives 132300 frames, plus
    // kRenderDecaySeconds times the rate for the tail.
    totalFrames_ =
        lastDue * sampleRate_ / 1000000 + std::int64_t{kRenderDecaySeconds} * sampleRate_;
    // The data size has to fit 32 bits even with the 36 bytes the RIFF size adds to it.
    if (totalFrames_ * kBytesPerFrame > std::numeric_limits<std::uint32_t>::max() - 36)
        return "the song is too long for a WAV file";
    return soundFontProblem(options.soundFont);
}

RenderResult WavRender::writeTo(OutputFile& out, const StopRequest& stop) {
    RenderResult result;
    try {
        // render returns false only on a stop request; a failed write arrives as FileWriteError
        // and becomes the error text.
        result.stopped = !render(out, stop);
    } catch (const FileWriteError& e) {
        result.error = e.what();
    }
    return result;
}

bool WavRender::render(OutputFile& out, const StopRequest& stop) {
    // check has already bounded the byte count below 2^32 - 36, so the cast keeps it whole.
    const std::string header =
        wavHeader(sampleRate_, static_cast<std::uint32_t>(totalFrames_ * kBytesPerFrame));
    out.write({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
    WavRenderer renderer(synth_.get(), out, stop);
    // The synth takes new events only at the start of its internal blocks; a group goes to the
    // block boundary nearest its due time, so it sounds at most half a block (under a millisecond)
    // off, early or late, instead of up to a whole block late.
    const std::int64_t block = fluid_synth_get_internal_bufsize(synth_.get());
    for (const TimedGroup& group : groups_) {
        // Converts the due time to a frame, e.g. 1500000 µs at 44100 Hz is frame 66150.
        const std::int64_t due = std::max<std::int64_t>(0, group.dueMicros) * sampleRate_ / 1000000;
        // Rounds to the nearest block boundary, e.g. with 64-frame blocks, frame 100 goes to 128
        // and frame 90 to 64.
        if (!renderer.renderUntil((due + block / 2) / block * block))
            return false;
        playGroup(synth_.get(), group);
    }
    // The remaining frames are the decay tail, so the last notes can fade out in the file.
    return renderer.renderUntil(totalFrames_);
}

RenderResult renderWav(std::span<const TimedGroup> groups, const RenderOptions& options,
                       const std::string& path) {
    WavRender render(groups, options);
    // Option and setup errors return before any output file is created.
    if (!render.error().empty())
        return {render.error()};
    try {
        OutputFile out(path);
        if (const RenderResult written = render.writeTo(out); !written.ok())
            return written;
        // Reached only when writeTo reported success; every earlier return leaves the file
        // uncommitted.
        out.commit();
    } catch (const FileWriteError& e) {
        return {e.what()};
    }
    return {};
}

}  // namespace qz
