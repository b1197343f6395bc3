#pragma once

#include <QAction>
#include <QDialog>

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

    /// Reads "device.prf" and opens the remembered device; when that fails, shows the window,
    /// modal, so that the user can choose another. Returns the open's result.
    int openRememberedDevice();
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

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void MIDIOpenUpdate();
    void readSettings();
    void writeSettings();

    MidiDevice& device_;
    Sequencer& sequencer_;
    const SettingsPlace& settings_;
    const TOption* option_ = nullptr;
};

}  // namespace qz::gui
