// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include "playback/midi_output.h"

namespace qz {

struct SynthConfig;

/// The MIDI outputs of the machine, numbered as the device list shows them: -1 the default routing,
/// then the ports of every backend in turn. Ids are positions in the list as it is at that moment,
/// so a port that appears or goes away renumbers the ones after it.
class OutputCatalog {
  public:
    /// The order of `backends` is the order of the list; the default routing (-1) is the first
    /// port of the first backend.
    explicit OutputCatalog(std::vector<std::unique_ptr<MidiBackend>> backends);
    OutputCatalog(const OutputCatalog&) = delete;
    OutputCatalog& operator=(const OutputCatalog&) = delete;

    /// Entry i is output i - 1; entry 0 is the default routing.
    std::vector<MidiPortInfo> outputs();
    /// Opens output `id` (-1 the default routing).
    OpenResult open(int id);

  private:
    std::vector<std::unique_ptr<MidiBackend>> backends_;
};

/// The outputs of this system: the built-in synthesizer (FluidSynth), then the ports of the ALSA
/// sequencer, then those of JACK. A system that is absent contributes no ports.
std::unique_ptr<OutputCatalog> makeSystemOutputCatalog(const SynthConfig& synth);

}  // namespace qz
