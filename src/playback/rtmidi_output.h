// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/midi_output.h"

namespace qz {

enum class RtMidiSystem { Alsa, Jack };

/// The MIDI output ports of one MIDI system, through RtMidi. Where the system is absent (no ALSA
/// sequencer device, no JACK server running) it lists no ports, fails nothing and never waits.
class RtMidiBackend : public MidiBackend {
  public:
    explicit RtMidiBackend(RtMidiSystem system);
    std::vector<MidiPortInfo> ports() override;
    OpenResult open(int port) override;

  private:
    RtMidiSystem system_;
};

}  // namespace qz
