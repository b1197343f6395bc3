#pragma once

#include <string>
#include <vector>

#include "playback/midi_output.h"

namespace qz {

/// Where the built-in synthesizer looks for its SoundFont and its audio output.
struct SynthConfig {
    /// Candidate SoundFont files; the first readable one is used.
    std::vector<std::string> soundFonts;
    /// FluidSynth audio drivers in the order they are tried: the desktop's sound server
    /// (PulseAudio, or PipeWire through its PulseAudio interface), else ALSA, else JACK when a JACK
    /// server runs.
    std::vector<std::string> audioDrivers{"pulseaudio", "alsa", "jack"};
    /// The PulseAudio server to play through; empty for the session's own.
    std::string pulseServer;
};

/// The SoundFonts of the standard places and the default audio drivers.
SynthConfig defaultSynthConfig();

/// The built-in synthesizer: FluidSynth with a General MIDI SoundFont, playing through the
/// desktop's audio. It offers one port, which every open loads afresh.
class SynthBackend : public MidiBackend {
  public:
    explicit SynthBackend(SynthConfig config);
    std::vector<MidiPortInfo> ports() override;
    /// kMidiNoSoundFont when no SoundFont is found, kMidiSynthFailed when it cannot be loaded,
    /// kMidiNoAudioOutput when no audio driver starts.
    OpenResult open(int port) override;

  private:
    SynthConfig config_;
};

}  // namespace qz
