// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// FluidSynth as this program drives it, shared by the live built-in synthesizer and the offline
// renderer: the handles, the SoundFont lookup and the way MIDI messages reach the synth.

#include <fluidsynth.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qz {

struct FluidSettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct FluidSynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct FluidDriverDeleter {
    void operator()(fluid_audio_driver_t* d) const { delete_fluid_audio_driver(d); }
};
using FluidSettings = std::unique_ptr<fluid_settings_t, FluidSettingsDeleter>;
using FluidSynth = std::unique_ptr<fluid_synth_t, FluidSynthDeleter>;
using FluidDriver = std::unique_ptr<fluid_audio_driver_t, FluidDriverDeleter>;

/// The standard places of a General MIDI SoundFont on Linux, most specific first.
std::vector<std::string> standardSoundFonts();
/// The first candidate that is a readable file; empty when there is none.
std::string findSoundFont(const std::vector<std::string>& candidates);

/// FluidSynth reports through a log that prints by default; library code never prints, so its
/// messages are dropped (every failure we care about also shows in a return value).
void silenceFluidSynthLog();

/// A synth of `settings` with `soundFont` loaded, holding in memory only the samples of the presets
/// its channels select (it sets that in `settings`); null when the synth cannot be made or the
/// SoundFont cannot be loaded.
FluidSynth makeSynth(fluid_settings_t* settings, const std::string& soundFont);

/// Plays one short message (status in the low byte) on the synth.
void playShortMessage(fluid_synth_t* synth, std::uint32_t message);
/// Plays one system-exclusive message (status byte included). The General MIDI System On, GS reset
/// and XG System On messages reset the synth.
void playSysex(fluid_synth_t* synth, std::span<const std::uint8_t> bytes);

}  // namespace qz
