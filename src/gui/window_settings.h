// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "app/settings_file.h"

class QWidget;

namespace qz::gui {

/// What of lines 1 to 4 (top, left, width, height) a window takes back from its settings file.
enum class RestoredGeometry {
    None,          // read past: the platform places the window
    Place,         // top and left
    PlaceAndSize,  // all four
};

/// A window's settings file: lines 1 to 4 from and to the window's geometry, kept on screen, the
/// owner's own values after them, and what goes wrong shown once through the message function,
/// centred on the window. Every window that keeps settings keeps them through one of these.
class WindowSettings final : public QObject {
  public:
    /// The owner's values, lines 5 and on, as they stand now.
    using Values = std::function<std::vector<std::string>()>;

    /// `window` and `place` must outlive the settings.
    WindowSettings(QWidget& window, const SettingsPlace& place, std::string fileName,
                   std::string versionMessage, RestoredGeometry restored, Values values);

    /// Reads the file: the geometry as `restored` says, then `apply` takes the owner's values from
    /// line 5 on. A problem is shown on the window.
    void read(const std::function<void(const SettingsLines&)>& apply);
    /// Writes the file (see `SettingsFile::write`); what the user must be told goes to `tell`.
    void write(const std::function<void(const QString&)>& tell);
    /// Writes the file and shows on the window what the user must be told.
    void writeAndTell();
    /// What was read is not to be trusted, though it read well (see `SettingsFile::markDamaged`).
    void markDamaged() { file_.markDamaged(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void restoreGeometry(const SettingsLines& lines);
    WindowGeometry geometry() const;
    std::vector<std::string> lines(const WindowGeometry& geometry,
                                   std::vector<std::string> values) const;
    void takeUnchanged();

    QWidget& window_;
    SettingsFile file_;
    RestoredGeometry restored_;
    Values values_;
    // What counts as no change of the user's: the values as read, and the place the window had once
    // it was first drawn (where the platform put it).
    WindowGeometry unchangedGeometry_;
    std::vector<std::string> unchangedValues_;
    bool drawnBefore_ = false;
};

}  // namespace qz::gui
