#include "playback/synth_output.h"

#include "playback/alsa_messages.h"
#include "playback/jack_server.h"
#include "playback/synth_engine.h"

namespace qz {

namespace {

const char* const kSynthName = "Built-in synthesizer (FluidSynth)";

class SynthOutput : public MidiOutput {
  public:
    // Declared in creation order, so that destruction stops the driver before the synth it pulls
    // audio from, and frees the settings last.
    FluidSettings settings;
    FluidSynth synth;
    FluidDriver driver;

    int sendShort(std::uint32_t message) override {
        playShortMessage(synth.get(), message);
        return kMidiOk;
    }
    int sendLong(std::span<const std::uint8_t> bytes) override {
        // The synth applies the message before the call returns, so it is taken at once.
        playSysex(synth.get(), bytes);
        return kMidiOk;
    }
};

FluidDriver startAudio(fluid_settings_t* settings, fluid_synth_t* synth,
                       const SynthConfig& config) {
    if (!config.pulseServer.empty()) {
        fluid_settings_setstr(settings, "audio.pulseaudio.server", config.pulseServer.c_str());
    }
    for (const auto& name : config.audioDrivers) {
        if (name == "jack" && !jackServerRunning())
            continue;
        if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK)
            continue;
        if (FluidDriver driver{new_fluid_audio_driver(settings, synth)})
            return driver;
    }
    return nullptr;
}

}  // namespace

SynthConfig defaultSynthConfig() {
    SynthConfig config;
    config.soundFonts = standardSoundFonts();
    return config;
}

SynthBackend::SynthBackend(SynthConfig config) : config_(std::move(config)) {}

std::vector<MidiPortInfo> SynthBackend::ports() {
    return {{kSynthName, kTechSynth}};
}

OpenResult SynthBackend::open(int port) {
    if (port != 0)
        return {kMidiBadDeviceId, nullptr};
    silenceFluidSynthLog();
    silenceAlsaLibraryMessages();  // FluidSynth's ALSA audio driver is among those tried
    const std::string soundFont = findSoundFont(config_.soundFonts);
    if (soundFont.empty())
        return {kMidiNoSoundFont, nullptr};
    auto output = std::make_unique<SynthOutput>();
    output->settings.reset(new_fluid_settings());
    if (!output->settings)
        return {kMidiSynthFailed, nullptr};
    output->synth = makeSynth(output->settings.get(), soundFont);
    if (!output->synth)
        return {kMidiSynthFailed, nullptr};
    output->driver = startAudio(output->settings.get(), output->synth.get(), config_);
    if (!output->driver)
        return {kMidiNoAudioOutput, nullptr};
    return {kMidiOk, std::move(output)};
}

}  // namespace qz
