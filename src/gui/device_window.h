#pragma once

#include <QAction>
#include <QDialog>

#include <functional>

class QFrame;
class QListWidget;
class QPushButton;

namespace qz {
class MidiDevice;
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

    /// Reads "device.prf" and opens the remembered device; when that fails, offers the window with
    /// the error on it, so that the user can choose another. Returns the open's result.
    int openRememberedDevice();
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

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void MIDIOpenUpdate();

    MidiDevice& device_;
    WindowSettings* settingsFile_ = nullptr;  // "device.prf"
    const TOption* option_ = nullptr;
};

}  // namespace qz::gui
