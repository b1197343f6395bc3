// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/synth_engine.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace qz {

std::vector<std::string> standardSoundFonts() {
    // Debian and Ubuntu point default-GM.sf2 at the installed GM SoundFont; Fedora and Arch use
    // /usr/share/soundfonts. The named files cover systems where the link is missing.
    return {
        "/usr/share/sounds/sf2/default-GM.sf2",  "/usr/share/soundfonts/default.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",  "/usr/share/soundfonts/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",    "/usr/share/soundfonts/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/GeneralUser.sf2", "/usr/share/soundfonts/GeneralUser.sf2",
    };
}

std::string findSoundFont(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates) {
        if (access(path.c_str(), R_OK) == 0 && fluid_is_soundfont(path.c_str()))
            return path;
    }
    return {};
}

namespace {

void dropLogMessage(int, const char*, void*) {}

}  // namespace

void silenceFluidSynthLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
            fluid_set_log_function(level, dropLogMessage, nullptr);
        }
    });
}

FluidSynth makeSynth(fluid_settings_t* settings, const std::string& soundFont) {
    // Checked first: handed a file of another kind, FluidSynth's loaders print their complaints.
    if (!fluid_is_soundfont(soundFont.c_str()))
        return nullptr;
    // A music box plays a few presets of the General MIDI set: loading only the samples of the
    // presets the channels select keeps the synth to a few megabytes instead of the whole
    // SoundFont's 140, and it starts sooner.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    FluidSynth synth{new_fluid_synth(settings)};
    if (!synth)
        return nullptr;
    if (fluid_synth_sfload(synth.get(), soundFont.c_str(), 1) == FLUID_FAILED)
        return nullptr;
    return synth;
}

void playShortMessage(fluid_synth_t* synth, std::uint32_t message) {
    const int status = static_cast<int>(message & 0xFF);
    const int data1 = static_cast<int>((message >> 8) & 0x7F);
    const int data2 = static_cast<int>((message >> 16) & 0x7F);
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth, channel, data1);
            break;
        case 0x90:
            // FluidSynth takes velocity 0 as the note-off that MIDI makes of it.
            fluid_synth_noteon(synth, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth, channel, data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
            break;
        default:
            break;
    }
}

namespace {

constexpr std::array<std::uint8_t, 6> kGmSystemOn{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr std::array<std::uint8_t, 11> kGsReset{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                                0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr std::array<std::uint8_t, 9> kXgSystemOn{0xF0, 0x43, 0x10, 0x4C, 0x00,
                                                  0x00, 0x7E, 0x00, 0xF7};

template <std::size_t N>
bool sameMessage(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& known) {
    return std::ranges::equal(bytes, known);
}

}  // namespace

void playSysex(fluid_synth_t* synth, std::span<const std::uint8_t> bytes) {
    if (sameMessage(bytes, kGmSystemOn) || sameMessage(bytes, kGsReset) ||
        sameMessage(bytes, kXgSystemOn)) {
        fluid_synth_system_reset(synth);
        return;
    }
    // FluidSynth wants the message without its framing bytes.
    if (!bytes.empty() && (bytes.front() == 0xF0 || bytes.front() == 0xF7))
        bytes = bytes.subspan(1);
    if (!bytes.empty() && bytes.back() == 0xF7)
        bytes = bytes.first(bytes.size() - 1);
    if (bytes.empty())
        return;
    fluid_synth_sysex(synth, reinterpret_cast<const char*>(bytes.data()),
                      static_cast<int>(bytes.size()), nullptr, nullptr, nullptr, 0);
}

}  // namespace qz
