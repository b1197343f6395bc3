#pragma once

#include <QAction>
#include <QDialog>

#include <thread>

class QFrame;
class QListWidget;
class QPushButton;

namespace qz {
class MidiDevice;
class Sequencer;
class SettingsPlace;
}  // namespace qz

namespace qz::gui {

class TOption;

/// The MIDI device window: lists the outputs, opens the chosen one and remembers it in
/// "device.prf". The output connection and the sequencer it shows belong to the program's playback
/// engine, which outlives every window.
class TMidiDevice final : public QDialog {
    Q_OBJECT
  public:
    TMidiDevice(MidiDevice& device, Sequencer& sequencer, const SettingsPlace& settings,
                QWidget* parent = nullptr);
    /// Stops playback, closes the device and writes "device.prf".
    ~TMidiDevice() override;

    /// Reads "device.prf" and opens the remembered device on a thread of its own, so that the
    /// windows show meanwhile (loading a SoundFont and reaching the sound server take a while);
    /// `rememberedDeviceOpened` follows on the window thread. When the open fails, the window
    /// shows itself, modal, so that the user can choose another.
    void openRememberedDevice();
    /// Whether the remembered device is still being opened.
    bool isOpening() const { return opener_.joinable(); }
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
    void rememberedDeviceOpenEnded(int result);
    void MIDIOpenUpdate();
    void readSettings();
    void writeSettings();

    MidiDevice& device_;
    Sequencer& sequencer_;
    const SettingsPlace& settings_;
    const TOption* option_ = nullptr;
    std::thread opener_;  // opens the remembered device; joined when it has reported
};

}  // namespace qz::gui
