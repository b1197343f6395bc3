// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/rtmidi_output.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include "playback/alsa_messages.h"
#include "playback/jack_server.h"

namespace qz {

namespace {

const char* const kClientName = "Qazmir";

/// RtMidi prints warnings and throws on errors unless a callback takes them; we take them and
/// remember that one happened, which the calls below turn into error codes.
void noteError(RtMidiError::Type, const std::string&, void* failed) {
    *static_cast<bool*>(failed) = true;
}

/// The checks that keep an absent system from being asked at all: ALSA would print its own errors
/// when the sequencer device is missing, and JACK could try to launch a server.
bool systemPresent(RtMidiSystem system) {
    if (system == RtMidiSystem::Alsa)
        return access("/dev/snd/seq", R_OK | W_OK) == 0;
    return jackServerRunning();
}

RtMidi::Api api(RtMidiSystem system) {
    return system == RtMidiSystem::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

/// An RtMidi output client whose errors land in `failed`; null when the system cannot be reached.
std::unique_ptr<RtMidiOut> makeClient(RtMidiSystem system, bool& failed) {
    if (!systemPresent(system))
        return nullptr;
    silenceAlsaLibraryMessages();
    try {
        auto client = std::make_unique<RtMidiOut>(api(system), kClientName);
        client->setErrorCallback(noteError, &failed);
        return client;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

class RtMidiOutput : public MidiOutput {
  public:
    RtMidiOutput(std::unique_ptr<RtMidiOut> client, std::unique_ptr<bool> failed)
        : failed_(std::move(failed)), client_(std::move(client)) {}

    int sendShort(std::uint32_t message) override {
        const auto bytes = shortMessageBytes(message);
        return send(bytes);
    }
    int sendLong(std::span<const std::uint8_t> bytes) override {
        // ALSA drains its output before sendMessage returns and JACK copies the message into the
        // buffer its process cycle empties, so a returned call means the message is taken.
        return send(bytes);
    }

  private:
    int send(std::span<const std::uint8_t> bytes) {
        *failed_ = false;
        try {
            client_->sendMessage(bytes.data(), bytes.size());
        } catch (const RtMidiError&) {
            return kMidiSendFailed;
        }
        return *failed_ ? kMidiSendFailed : kMidiOk;
    }

    // The flag outlives the client whose error callback points at it.
    std::unique_ptr<bool> failed_;
    std::unique_ptr<RtMidiOut> client_;
};

}  // namespace

RtMidiBackend::RtMidiBackend(RtMidiSystem system) : system_(system) {}

std::vector<MidiPortInfo> RtMidiBackend::ports() {
    bool failed = false;
    const auto client = makeClient(system_, failed);
    if (!client)
        return {};
    std::vector<MidiPortInfo> list;
    try {
        const unsigned count = client->getPortCount();
        for (unsigned i = 0; i < count; ++i)
            list.push_back({client->getPortName(i), kTechMidiPort});
    } catch (const RtMidiError&) {
        return {};
    }
    return list;
}

OpenResult RtMidiBackend::open(int port) {
    auto failed = std::make_unique<bool>(false);
    auto client = makeClient(system_, *failed);
    if (!client)
        return {kMidiPortFailed, nullptr};
    try {
        if (port < 0 || static_cast<unsigned>(port) >= client->getPortCount()) {
            return {kMidiBadDeviceId, nullptr};
        }
        client->openPort(static_cast<unsigned>(port), kClientName);
    } catch (const RtMidiError&) {
        return {kMidiPortFailed, nullptr};
    }
    if (*failed || !client->isPortOpen())
        return {kMidiPortFailed, nullptr};
    return {kMidiOk, std::make_unique<RtMidiOutput>(std::move(client), std::move(failed))};
}

}  // namespace qz
