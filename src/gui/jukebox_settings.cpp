// The jukebox window's settings file, "juke.prf": its place and size, and the Add dialog's folder
// and first file.

#include "app/settings_file.h"
#include "gui/jukebox_window.h"
#include "gui/messages.h"
#include "song/atomic_file.h"

namespace qz::gui {

namespace {

constexpr const char* kSettingsName = "juke.prf";

}  // namespace

void TJBox::LoadSettings() {
    readSettings(
        settings_, kSettingsName, kIllegalVersionMessage,
        [this](const SettingsLines& lines) {
            const int top = lines.number(1);
            const int left = lines.number(2);
            move(left, top);
            const int width = lines.number(3);
            const int height = lines.number(4);
            resize(width, height);
            addFolder_ = QString::fromStdString(lines.text(5));
            addFileName_ = QString::fromStdString(lines.text(6));
        },
        [](const std::string& message) { showMessage(nullptr, QString::fromStdString(message)); });
}

void TJBox::SaveSettings() {
    std::vector<std::string> lines = settingsHeader({y(), x(), width(), height()});
    lines.push_back(settingsText(addFolder_.toStdString()));
    lines.push_back(settingsText(addFileName_.toStdString()));
    try {
        settings_.write(kSettingsName, lines);
    } catch (const FileWriteError& e) {
        showMessage(this, withFullStop(QString::fromStdString(e.what())));
    }
}

}  // namespace qz::gui
