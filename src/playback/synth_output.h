// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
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
    /// How long the synth must have been without a sounding voice before its audio output is
    /// suspended (the stream leaves the sound server); the next note resumes it.
    std::chrono::milliseconds idleDelay{3000};
};

/// The SoundFonts of the standard places and the default audio drivers.
SynthConfig defaultSynthConfig();

/// The share of its full loudness that the volume control at `percent` (0-100, clamped) gives the
/// built-in synthesizer, and the program's sounds with it: a cubic curve, as the desktop's own
/// volume controls use, which spreads the loudness evenly along the control (half way is some
/// 18 dB down rather than 6).
float loudnessShare(int percent);

/// The built-in synthesizer: FluidSynth with a General MIDI SoundFont, playing through the
/// desktop's audio. It offers one port, which every open loads afresh.
///
/// An open synth holds an audio stream only while it may sound: once no voice has sounded for
/// `idleDelay` the stream is closed, so an idle player costs neither it nor the sound server any
/// processor time, and the next note-on opens it again with the note at its very start.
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
