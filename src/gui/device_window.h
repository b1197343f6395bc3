// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QDialog>

#include <functional>
#include <thread>

class QFrame;
class QListWidget;
class QPushButton;

namespace qz {
class MidiDevice;
struct DeviceResult;
class SettingsPlace;
}  // namespace qz

namespace qz::gui {

class TOption;
class WindowSettings;

/// The MIDI device window: lists the outputs, opens the chosen one and remembers it in
/// "device.prf". The output connection belongs to the program's playback engine, which outlives
/// every window and is shut down by the application.
class TMidiDevice final : public QDialog {
    Q_OBJECT
  public:
    TMidiDevice(MidiDevice& device, const SettingsPlace& settings, QWidget* parent = nullptr);

    /// Waits for an open of the remembered device still under way.
    ~TMidiDevice() override;

    /// Reads "device.prf" and opens the remembered device on a thread of its own, so that the
    /// windows show meanwhile (loading a SoundFont and reaching the sound server take a while);
    /// `rememberedDeviceOpened` follows on the window thread. When the open fails, the window
    /// offers itself with the error on it, so that the user can choose another.
    void openRememberedDevice();
    /// Whether the remembered device is still being opened.
    bool isOpening() const { return opener_.joinable(); }
    /// Waits until an open of the remembered device under way has ended (its report may then
    /// still be on its way to the window thread).
    void waitForOpen();
    /// Shows the window, modal, so that the user can choose an output.
    void offer();
    /// Whether an output is open to play through.
    bool isOpen() const;
    /// Writes "device.prf"; what the user must be told goes to `tell`. A remembered device that
    /// failed to open is not copied from the start folder unless the user chose another.
    void writeSettings(const std::function<void(const QString&)>& tell);
    /// The option dialog whose hidden "MIDI Error Sound" box allows the error test.
    void setOption(const TOption* option) { option_ = option; }

    void FillDeviceList();
    void MIDIOpenExecute();
    void ErrorTestButton1Click();

    QFrame* Panel1 = nullptr;
    QListWidget* DevSummListBox1 = nullptr;
    QPushButton* OpenButton1 = nullptr;
    QPushButton* ErrorTestButton1 = nullptr;
    QPushButton* CloseButton = nullptr;
    QAction* MIDIOpen = nullptr;

  signals:
    /// The open of the remembered device has ended with `result` (0 when it opened).
    void rememberedDeviceOpened(int result);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void arrangeControls();
    void rememberedDeviceOpenEnded(const DeviceResult& opened);
    /// The open output has lost its sound server (`code` an error) or found it again (0).
    void hearingChanged(int code);
    void MIDIOpenUpdate();

    MidiDevice& device_;
    WindowSettings* settingsFile_ = nullptr;  // "device.prf"
    const TOption* option_ = nullptr;
    std::thread opener_;  // opens the remembered device; joined when it has reported
    bool unheard_ = false;  // the output has told that its sound server is gone
};

}  // namespace qz::gui
