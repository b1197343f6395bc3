// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "box.prf": what belongs to the music box itself rather than to one of its windows: the name of
// its mechanism and the built-in synthesizer's volume, after the box's place on the screen as
// every settings file starts.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QWidget;
class QWidgetAction;

namespace qz {
class MidiDevice;
class SettingsPlace;
}  // namespace qz

namespace qz::gui {

class WindowSettings;

class BoxSettings final : public QObject {
    Q_OBJECT
  public:
    /// Reads "box.prf" and gives its volume to `device`. `box` is the window whose place the file
    /// keeps; it, the device and the settings place must outlive this.
    BoxSettings(const SettingsPlace& settings, MidiDevice& device, QWidget& box);

    /// The built-in synthesizer's volume, 0-100 %.
    int volume() const { return volume_; }
    /// Takes `percent` limited to 0-100 and gives it to the output.
    void setVolume(int percent);
    /// The mechanism's name as the file gives it; "Cylinder" when it gives none.
    const std::string& mechanism() const { return mechanism_; }
    /// Keeps the name of the mechanism the user chose, for the next start.
    void setMechanism(std::string name) { mechanism_ = std::move(name); }

    /// A menu entry "Volume" with a slider that sets the volume and follows every change of it.
    QWidgetAction* makeVolumeAction(QWidget* parent);

    /// Writes "box.prf" (at End); what the user must be told goes to `tell`.
    void writeSettings(const std::function<void(const QString&)>& tell);

  signals:
    void volumeChanged(int percent);

  private:
    MidiDevice& device_;
    WindowSettings* settingsFile_ = nullptr;
    std::string mechanism_ = "Cylinder";
    int volume_ = 100;
};

}  // namespace qz::gui
