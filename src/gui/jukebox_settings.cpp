// SPDX-License-Identifier: GPL-3.0-or-later
// The jukebox window's settings file, "juke.prf": its place and size, and the Add dialog's folder
// and first file.

#include "app/settings_file.h"
#include "gui/jukebox_window.h"
#include "gui/window_settings.h"

namespace qz::gui {

namespace {

constexpr const char* kSettingsName = "juke.prf";

}  // namespace

void TJBox::LoadSettings() {
    settingsFile_ =
        new WindowSettings(*this, settings_, kSettingsName, kIllegalVersionMessage,
                           RestoredGeometry::PlaceAndSize, [this] {
                               return std::vector{settingsText(addFolder_.toStdString()),
                                                  settingsText(addFileName_.toStdString())};
                           });
    settingsFile_->read([this](const SettingsLines& lines) {
        addFolder_ = QString::fromStdString(lines.text(5));
        addFileName_ = QString::fromStdString(lines.text(6));
    });
}

void TJBox::SaveSettings() {
    settingsFile_->writeAndTell();
}

}  // namespace qz::gui
