// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The playback engine's facade: the one output connection, its device list and the sequencer that
// plays through it (playback/sequencer.h).
//
// Errors in playback: nothing here throws, least of all into the timer thread. Device operations
// return their result and the error's text together (`DeviceResult`), and the caller decides
// whether and where to show it; a send returns its code alone (`midiErrorText` words it), for it
// runs for every message. What the timer thread must tell the user goes to the `MessageSink` the
// program supplies. Rendering into a file returns its error's text too (playback/offline_render.h).

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "playback/output_catalog.h"

namespace qz {

/// The device window's lines: entry i names output i - 1, and `selected` is the line of the
/// device in use (`DeviceId` + 1).
struct DeviceList {
    std::vector<std::string> lines;
    int selected = 0;
};

/// A line of the device list: the output's name, one blank, and the word for its technology
/// (nothing for an unknown code, so the line then ends in the blank).
std::string deviceListLine(const MidiPortInfo& output);

/// What a device operation came to: its code, and the text that words a failure for the user.
struct DeviceResult {
    int code = 0;      // 0 on success
    std::string text;  // empty on success
    bool ok() const { return code == 0; }
};

/// The one output connection of the program and the device it was opened from. Opening, closing
/// and the list run on the window thread; the sends may come from the timer thread at the same
/// time, and a send while no device is open is dropped with kMidiNotOpen.
class MidiDevice {
  public:
    explicit MidiDevice(std::unique_ptr<OutputCatalog> outputs);
    MidiDevice(const MidiDevice&) = delete;
    MidiDevice& operator=(const MidiDevice&) = delete;

    /// Code 0 on success; -1 when closing the open device failed; otherwise the error code of the
    /// open. After a failed open no device is open and `DeviceId` still names the old device.
    DeviceResult OpenDevice(int id);
    /// Code 0 when nothing was open or the close succeeded, -1 when the close failed.
    DeviceResult CloseDevice();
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
    /// Where the open output, and every one opened later, tells when its sound server has gone
    /// and when it is back (`OutputHearingHook`); it runs on a thread of the output's own.
    void setHearingHook(OutputHearingHook hook);

  private:
    std::unique_ptr<OutputCatalog> outputs_;
    mutable std::mutex mutex_;  // guards the four fields below
    int deviceId_ = -1;
    int volume_ = 100;
    OutputHearingHook hearingHook_;
    std::unique_ptr<MidiOutput> outHandle_;
};

}  // namespace qz
