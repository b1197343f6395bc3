#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "playback/output_catalog.h"

namespace qz {

class MessageSink;

/// The device window's lines: entry i names output i - 1, and `selected` is the line of the
/// device in use (`DeviceId` + 1).
struct DeviceList {
    std::vector<std::string> lines;
    int selected = 0;
};

/// A line of the device list: the output's name, one blank, and the word for its technology
/// (nothing for an unknown code, so the line then ends in the blank).
std::string deviceListLine(const MidiPortInfo& output);

/// The one output connection of the program and the device it was opened from. Opening, closing
/// and the list run on the window thread; the sends may come from the timer thread at the same
/// time, and a send while no device is open is dropped with kMidiNotOpen.
class MidiDevice {
  public:
    MidiDevice(std::unique_ptr<OutputCatalog> outputs, MessageSink& messages);
    MidiDevice(const MidiDevice&) = delete;
    MidiDevice& operator=(const MidiDevice&) = delete;

    /// 0 on success; -1 when closing the open device failed; otherwise the error code of the open,
    /// whose text goes to the message sink. After a failed open no device is open and `DeviceId`
    /// still names the old device.
    int OpenDevice(int id);
    /// 0 when nothing was open or the close succeeded, -1 when the close failed.
    int CloseDevice();
    DeviceList FillDeviceList();

    /// Controller 0 with `bankHigh` and controller 32 with `bankLow` (each unless -1), then the
    /// program change; the result of the last send. Channel 0-15.
    int SelectBankProgram(int channel, int bankHigh, int bankLow, int program);
    int NoteOn(int channel, int note, int velocity);

    /// -1 names the default routing.
    int DeviceId() const;
    /// The device to open, as remembered from the last run, before it is opened; a failed open
    /// keeps it.
    void SetDeviceId(int id);
    /// Whether a connection is open (the output handle is set).
    bool isOpen() const;
    int sendShort(std::uint32_t message);
    /// Returns once the output has taken the whole message.
    int sendLong(std::span<const std::uint8_t> bytes);
    /// The built-in synthesizer's loudness, 0-100 %, for the open output and every one opened
    /// later.
    void setVolume(int percent);
    int volume() const;

  private:
    std::unique_ptr<OutputCatalog> outputs_;
    MessageSink& messages_;
    mutable std::mutex mutex_;  // guards the three fields below
    int deviceId_ = -1;
    int volume_ = 100;
    std::unique_ptr<MidiOutput> outHandle_;
};

}  // namespace qz
