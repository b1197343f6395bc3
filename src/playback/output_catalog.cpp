// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/output_catalog.h"

#include "playback/rtmidi_output.h"
#include "playback/synth_output.h"

namespace qz {

namespace {

const char* const kDefaultRoutingName = "Default MIDI output";

}  // namespace

// Turns a result code into the text shown to the user; any code outside the known ones still gets
// a message, with its number.
std::string midiErrorText(int code) {
    switch (code) {
        case kMidiOk:
            return "The operation completed successfully.";
        case kMidiBadDeviceId:
            return "There is no MIDI output with this number. The list of outputs may have "
                   "changed; "
                   "look at it again and choose an output.";
        case kMidiNotOpen:
            return "No MIDI output is open.";
        case kMidiNoSoundFont:
            return "The built-in synthesizer found no General MIDI SoundFont in "
                   "/usr/share/sounds/sf2 "
                   "or /usr/share/soundfonts. Install the package fluid-soundfont-gm.";
        case kMidiNoAudioOutput:
            return "The built-in synthesizer found no audio output. Start the desktop's sound "
                   "server "
                   "(PulseAudio or PipeWire), or JACK, and open the device again.";
        case kMidiSynthFailed:
            return "The built-in synthesizer could not be started: its SoundFont could not be "
                   "loaded.";
        case kMidiPortFailed:
            return "The MIDI port could not be opened. It may have gone away; look at the list of "
                   "outputs again.";
        case kMidiSendFailed:
            return "The MIDI output did not take the message.";
        default:
            return "Unknown MIDI output error " + std::to_string(code) + ".";
    }
}

// The message is packed low byte first: bits 0–7 the status, 8–15 the first data byte, 16–23 the
// second. For example, 0x7F3C90 gives 90 3C 7F.
std::vector<std::uint8_t> shortMessageBytes(std::uint32_t message) {
    const auto status = static_cast<std::uint8_t>(message & 0xFF);
    const auto data1 = static_cast<std::uint8_t>((message >> 8) & 0xFF);
    const auto data2 = static_cast<std::uint8_t>((message >> 16) & 0xFF);
    std::size_t length = 3;
    // Statuses 0xC0–0xDF, 0xF1 and 0xF3 carry one data byte: 0x05C1 gives C1 05. Song position
    // (0xF2) keeps two, and every other status from 0xF0 up keeps none.
    if ((status >= 0xC0 && status <= 0xDF) || status == 0xF1 || status == 0xF3) {
        length = 2;
    } else if (status >= 0xF0 && status != 0xF2) {
        length = 1;
    }
    // All three bytes are filled, then cut to the message's length.
    std::vector<std::uint8_t> bytes{status, data1, data2};
    bytes.resize(length);
    return bytes;
}

OutputCatalog::OutputCatalog(std::vector<std::unique_ptr<MidiBackend>> backends)
    : backends_(std::move(backends)) {}

std::vector<MidiPortInfo> OutputCatalog::outputs() {
    // Entry 0 is the default routing, not a backend's port. That is why entry i stands for output
    // i - 1.
    std::vector<MidiPortInfo> list{{kDefaultRoutingName, kTechMidiMapper}};
    for (const auto& backend : backends_) {
        for (auto& port : backend->ports()) list.push_back(std::move(port));
    }
    return list;
}

OpenResult OutputCatalog::open(int id) {
    // The default routing is port 0 of the first backend; with no backends it is a bad id.
    if (id == -1) {
        if (backends_.empty())
            return {kMidiBadDeviceId, nullptr};
        return backends_.front()->open(0);
    }
    if (id < -1)
        return {kMidiBadDeviceId, nullptr};
    // Ids run across backends in order. With one synth port and three ALSA ports, id 2 passes the
    // synth (first becomes 1) and opens ALSA port 1.
    int first = 0;
    for (const auto& backend : backends_) {
        // Each backend is asked for its ports again, so the numbering is that of this moment.
        const int count = static_cast<int>(backend->ports().size());
        if (id < first + count)
            return backend->open(id - first);
        first += count;
    }
    // The id lies past the last port of the last backend.
    return {kMidiBadDeviceId, nullptr};
}

std::unique_ptr<OutputCatalog> makeSystemOutputCatalog(const SynthConfig& synth) {
    // The built-in synthesizer comes first: it is the default routing, and it is output 0 on every
    // machine, whatever ports come and go after it.
    std::vector<std::unique_ptr<MidiBackend>> backends;
    backends.push_back(std::make_unique<SynthBackend>(synth));
    backends.push_back(std::make_unique<RtMidiBackend>(RtMidiSystem::Alsa));
    backends.push_back(std::make_unique<RtMidiBackend>(RtMidiSystem::Jack));
    return std::make_unique<OutputCatalog>(std::move(backends));
}

}  // namespace qz
