// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/midi_device.h"

#include <algorithm>

namespace qz {

// Keeps the program's single MIDI output connection behind a mutex, together with the device id
// and the volume and hearing hook that every newly opened output inherits. OpenDevice first
// releases any open output, then asks the catalog for the new one and installs it. Sends from any
// thread go through the same mutex and return kMidiNotOpen while nothing is open. The device list
// is built from the catalog's outputs, one line for each.
std::string deviceListLine(const MidiPortInfo& output) {
    static const char* const kWords[] = {"MIDI Port", "Synth", "SQ Synth", "FM Synth",
                                         "MIDI Mapper"};
    std::string line = output.name + " ";
    if (output.technology >= kTechMidiPort && output.technology <= kTechMidiMapper) {
        // The technology code indexes the word table, e.g. 3 gives index 2, "SQ Synth"; codes
        // outside 1 to 5 add no word.
        line += kWords[output.technology - kTechMidiPort];
    }
    return line;
}

MidiDevice::MidiDevice(std::unique_ptr<OutputCatalog> outputs) : outputs_(std::move(outputs)) {}

DeviceResult MidiDevice::OpenDevice(int id) {
    if (DeviceResult closed = CloseDevice(); !closed.ok())
        return closed;
    OpenResult opened = outputs_->open(id);
    // On failure the old output is already closed, and deviceId_ keeps its earlier value.
    if (opened.code != kMidiOk)
        return {opened.code, midiErrorText(opened.code)};
    const std::lock_guard lock(mutex_);
    // The output gets the current volume and hook under the lock, before sends can reach it.
    opened.output->setVolume(volume_);
    opened.output->setHearingHook(hearingHook_);
    outHandle_ = std::move(opened.output);
    deviceId_ = id;
    return {};
}

DeviceResult MidiDevice::CloseDevice() {
    std::unique_ptr<MidiOutput> closing;
    {
        const std::lock_guard lock(mutex_);
        // Moving the handle out under the lock makes any later send find nullptr at once.
        closing = std::move(outHandle_);
    }
    // Closed outside the lock: tearing down an audio driver takes a while, and a send from the
    // timer thread meanwhile finds no device and is dropped. No backend here fails to close.
    closing.reset();
    return {};
}

DeviceList MidiDevice::FillDeviceList() {
    DeviceList list;
    for (const auto& output : outputs_->outputs()) list.lines.push_back(deviceListLine(output));
    list.selected = DeviceId() + 1;
    return list;
}

int MidiDevice::SelectBankProgram(int channel, int bankHigh, int bankLow, int program) {
    // Only the low four bits are kept, so channel 17 sends on channel 1.
    const auto status = static_cast<std::uint8_t>(channel & 0x0F);
    if (bankHigh != -1) {
        // Bank select MSB; its result is discarded, and only the program change's result is
        // returned.
        sendShort(packShortMessage(0xB0 | status, 0, static_cast<std::uint8_t>(bankHigh)));
    }
    if (bankLow != -1) {
        // Controller 32 is the bank select LSB.
        sendShort(packShortMessage(0xB0 | status, 32, static_cast<std::uint8_t>(bankLow)));
    }
    return sendShort(packShortMessage(0xC0 | status, static_cast<std::uint8_t>(program)));
}

int MidiDevice::NoteOn(int channel, int note, int velocity) {
    return sendShort(packShortMessage(static_cast<std::uint8_t>(0x90 | (channel & 0x0F)),
                                      static_cast<std::uint8_t>(note),
                                      static_cast<std::uint8_t>(velocity)));
}

int MidiDevice::DeviceId() const {
    const std::lock_guard lock(mutex_);
    return deviceId_;
}

void MidiDevice::SetDeviceId(int id) {
    const std::lock_guard lock(mutex_);
    deviceId_ = id;
}

bool MidiDevice::isOpen() const {
    const std::lock_guard lock(mutex_);
    return outHandle_ != nullptr;
}

int MidiDevice::sendShort(std::uint32_t message) {
    const std::lock_guard lock(mutex_);
    // The send runs under the mutex, so CloseDevice cannot destroy the output during a send.
    return outHandle_ ? outHandle_->sendShort(message) : kMidiNotOpen;
}

int MidiDevice::sendLong(std::span<const std::uint8_t> bytes) {
    const std::lock_guard lock(mutex_);
    return outHandle_ ? outHandle_->sendLong(bytes) : kMidiNotOpen;
}

void MidiDevice::setVolume(int percent) {
    const std::lock_guard lock(mutex_);
    // e.g. 150 is stored as 100 and -5 as 0; the clamped value is also what later opens apply.
    volume_ = std::clamp(percent, 0, 100);
    if (outHandle_)
        outHandle_->setVolume(volume_);
}

int MidiDevice::volume() const {
    const std::lock_guard lock(mutex_);
    return volume_;
}

void MidiDevice::setHearingHook(OutputHearingHook hook) {
    const std::lock_guard lock(mutex_);
    hearingHook_ = std::move(hook);
    if (outHandle_)
        outHandle_->setHearingHook(hearingHook_);
}

}  // namespace qz
