#include "playback/offline_render.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "playback/event_message.h"
#include "playback/group_clock.h"
#include "playback/synth_engine.h"
#include "song/events.h"
#include "song/track.h"

namespace qz {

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
        if (groups.empty() || e->tick != groups.back().events.back()->tick) {
            if (!anchored) {
                clock.anchor(e->tick, startMicros, tempo, division);
                anchored = true;
            } else {
                const std::int32_t previous = groups.back().events.back()->tick;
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
    putLe(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    putLe(h, 16, 4);
    putLe(h, 1, 2);  // PCM
    putLe(h, kChannels, 2);
    putLe(h, static_cast<std::uint32_t>(sampleRate), 4);
    putLe(h, static_cast<std::uint32_t>(sampleRate) * kBytesPerFrame, 4);
    putLe(h, kBytesPerFrame, 2);
    putLe(h, 16, 2);
    h += "data";
    putLe(h, dataBytes, 4);
    return h;
}

/// Renders into an open stream; the synth's output is written as it comes, so memory stays small
/// however long the song.
class WavRenderer {
  public:
    WavRenderer(fluid_synth_t* synth, std::ofstream& out) : synth_(synth), out_(out) {}

    void renderUntil(std::int64_t frame) {
        while (written_ < frame) {
            const auto n = static_cast<int>(std::min(kRenderBlock, frame - written_));
            fluid_synth_write_s16(synth_, n, buffer_.data(), 0, kChannels, buffer_.data(), 1,
                                  kChannels);
            // FluidSynth writes native 16-bit samples; WAV wants little-endian, as this machine is.
            out_.write(reinterpret_cast<const char*>(buffer_.data()),
                       static_cast<std::streamsize>(n) * kBytesPerFrame);
            written_ += n;
        }
    }
    std::int64_t written() const { return written_; }

  private:
    fluid_synth_t* synth_;
    std::ofstream& out_;
    std::array<std::int16_t, kRenderBlock * kChannels> buffer_{};
    std::int64_t written_ = 0;
};

RenderResult streamError(const std::string& path) {
    return {"cannot write " + path + ": " + std::strerror(errno)};
}

}  // namespace

RenderResult renderWav(std::span<const TimedGroup> groups, const RenderOptions& options,
                       const std::string& path) {
    if (options.sampleRate < 8000 || options.sampleRate > 96000) {
        return {"sample rate " + std::to_string(options.sampleRate) +
                " is outside 8000 to 96000 Hz"};
    }
    silenceFluidSynthLog();
    FluidSettings settings{new_fluid_settings()};
    if (!settings)
        return {"the synthesizer could not be set up"};
    fluid_settings_setnum(settings.get(), "synth.sample-rate", options.sampleRate);
    FluidSynth synth = makeSynth(settings.get(), options.soundFont);
    if (!synth)
        return {"cannot load the SoundFont " + options.soundFont};

    const std::int64_t lastDue =
        groups.empty() ? 0 : std::max<std::int64_t>(0, groups.back().dueMicros);
    // A WAV file holds at most 4 GiB, about six hours of CD sound; asking first keeps the frame
    // count of an absurdly long song from overflowing.
    constexpr std::int64_t kLongestMicros = std::int64_t{1} << 40;  // about twelve days
    if (lastDue > kLongestMicros)
        return {"the song is too long for a WAV file"};
    const std::int64_t totalFrames = lastDue * options.sampleRate / 1000000 +
                                     std::int64_t{kRenderDecaySeconds} * options.sampleRate;
    if (totalFrames * kBytesPerFrame > std::numeric_limits<std::uint32_t>::max() - 36) {
        return {"the song is too long for a WAV file"};
    }

    const std::string temporary = path + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
        return streamError(temporary);
    out << wavHeader(options.sampleRate, static_cast<std::uint32_t>(totalFrames * kBytesPerFrame));
    WavRenderer renderer(synth.get(), out);
    // The synth takes new events only at the start of its internal blocks; a group goes to the
    // block boundary nearest its due time, so it sounds at most half a block (under a millisecond)
    // off, early or late, instead of up to a whole block late.
    const std::int64_t block = fluid_synth_get_internal_bufsize(synth.get());
    for (const TimedGroup& group : groups) {
        const std::int64_t due =
            std::max<std::int64_t>(0, group.dueMicros) * options.sampleRate / 1000000;
        renderer.renderUntil((due + block / 2) / block * block);
        playGroup(synth.get(), group);
    }
    renderer.renderUntil(totalFrames);
    out.close();
    if (!out) {
        RenderResult failed = streamError(temporary);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return failed;
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return {"cannot write " + path + ": " + renamed.message()};
    }
    return {};
}

}  // namespace qz
