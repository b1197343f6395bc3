// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shape every MIDI output backend has: a list of ports it offers and an open connection that
// takes short and system-exclusive messages. Playback calls never throw; they return 0 or one of
// the error codes below, which `midiErrorText` turns into the text the user sees.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qz {

/// Error codes of the MIDI output layer. Never -1, which `OpenDevice` keeps for a failed close.
enum MidiError : int {
    kMidiOk = 0,
    kMidiBadDeviceId = 2,
    kMidiNotOpen = 5,
    kMidiNoSoundFont = 64,
    kMidiNoAudioOutput = 65,
    kMidiSynthFailed = 66,
    kMidiPortFailed = 67,
    kMidiSendFailed = 68,
};

/// The text for an error code, at most 255 characters.
std::string midiErrorText(int code);

/// Technology codes of the device list.
enum MidiTechnology : int {
    kTechMidiPort = 1,
    kTechSynth = 2,
    kTechSquareSynth = 3,
    kTechFmSynth = 4,
    kTechMidiMapper = 5,
};

struct MidiPortInfo {
    std::string name;
    int technology = 0;
};

/// Told, from a thread of the output's own, whether the output can be heard: kMidiNoAudioOutput
/// once when it has lost its sound server and cannot reach it again for now, kMidiOk once when it
/// has reached it again.
using OutputHearingHook = std::function<void(int code)>;

/// One open connection. Closed by destruction.
class MidiOutput {
  public:
    virtual ~MidiOutput() = default;
    /// A message of up to three bytes packed as status in the low byte, then data 1, then data 2.
    virtual int sendShort(std::uint32_t message) = 0;
    /// A system-exclusive message, status byte included; returns once the output has taken it all.
    virtual int sendLong(std::span<const std::uint8_t> bytes) = 0;
    /// The loudness of an output that makes its own sound (the built-in synthesizer), 0-100 %;
    /// a MIDI port leaves it to the instrument it reaches.
    virtual void setVolume(int /*percent*/) {}
    /// Where an output that plays through a sound server tells when it loses it and finds it
    /// again; a MIDI port never does. The hook runs on no thread of the caller's, and not after
    /// the output has been destroyed.
    virtual void setHearingHook(OutputHearingHook /*hook*/) {}
};

struct OpenResult {
    int code = kMidiOk;
    std::unique_ptr<MidiOutput> output;  // set exactly when code is kMidiOk
};

/// One MIDI system (the built-in synthesizer, ALSA, JACK, the capturing output): the ports it
/// offers now, and opening one of them by its position in that list.
class MidiBackend {
  public:
    virtual ~MidiBackend() = default;
    /// The ports as they are at this moment; empty when the system is absent.
    virtual std::vector<MidiPortInfo> ports() = 0;
    virtual OpenResult open(int port) = 0;
};

/// Packs up to three bytes as a short message.
constexpr std::uint32_t packShortMessage(std::uint8_t status, std::uint8_t data1 = 0,
                                         std::uint8_t data2 = 0) {
    return std::uint32_t{status} | (std::uint32_t{data1} << 8) | (std::uint32_t{data2} << 16);
}

/// The bytes a short message puts on the wire: one for system messages of one byte, two for
/// program change and channel pressure, three otherwise.
std::vector<std::uint8_t> shortMessageBytes(std::uint32_t message);

}  // namespace qz
