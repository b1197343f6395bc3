// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/window_settings.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

#include "gui/messages.h"
#include "gui/screen_fit.h"

namespace qz::gui {

namespace {

// Far beyond any screen, and small enough that no rectangle built from it overflows.
constexpr int kFarthest = 1 << 24;

// For example, a stored width of -5 becomes 0, and any value beyond 1 << 24 becomes 1 << 24.
int bounded(std::int32_t value, int low) {
    return std::clamp<std::int32_t>(value, low, kFarthest);
}

}  // namespace

// The window is the parent, so the settings go with the window. The event filter sees the window's
// show and paint events.
WindowSettings::WindowSettings(QWidget& window, const SettingsPlace& place, std::string fileName,
                               std::string versionMessage, RestoredGeometry restored, Values values)
    : QObject(&window),
      window_(window),
      file_(place, std::move(fileName), std::move(versionMessage)),
      restored_(restored),
      values_(std::move(values)) {
    window_.installEventFilter(this);
}

void WindowSettings::read(const std::function<void(const SettingsLines&)>& apply) {
    file_.read(
        [&](const SettingsLines& lines) {
            restoreGeometry(lines);
            apply(lines);
        },
        [this](const std::string& problem) {
            showMessage(&window_, QString::fromStdString(problem));
        });
    unchangedGeometry_ = geometry();
    unchangedValues_ = values_();
    takeUnchanged();
}

void WindowSettings::restoreGeometry(const SettingsLines& lines) {
    const int top = bounded(lines.number(1), -kFarthest);
    const int left = bounded(lines.number(2), -kFarthest);
    if (restored_ == RestoredGeometry::None)
        return;
    window_.move(left, top);
    // A place from another screen, or a size no screen has, is brought back within reach at once,
    // before anything is drawn at that size.
    keepOnScreen(window_);
    if (restored_ != RestoredGeometry::PlaceAndSize)
        return;
    const int width = bounded(lines.number(3), 0);
    const int height = bounded(lines.number(4), 0);
    // The size is never set below the window's minimum size hint, so a stored 0x0 opens at that
    // hint.
    window_.resize(QSize(width, height).expandedTo(window_.minimumSizeHint()));
    // Checked again, because the new size can push the window past the screen's edge.
    keepOnScreen(window_);
}

WindowGeometry WindowSettings::geometry() const {
    return {window_.y(), window_.x(), window_.width(), window_.height()};
}

std::vector<std::string> WindowSettings::lines(const WindowGeometry& geometry,
                                               std::vector<std::string> values) const {
    std::vector<std::string> all = settingsHeader(geometry);
    for (std::string& value : values) all.push_back(std::move(value));
    return all;
}

void WindowSettings::takeUnchanged() {
    // The file is given the lines that count as no change by the user: the baseline geometry with
    // the values as read.
    file_.setUnchanged(lines(unchangedGeometry_, unchangedValues_));
}

void WindowSettings::write(const std::function<void(const QString&)>& tell) {
    file_.write(lines(geometry(), values_()),
                [&tell](const std::string& problem) { tell(QString::fromStdString(problem)); });
}

void WindowSettings::writeAndTell() {
    write([this](const QString& problem) { showMessage(&window_, problem); });
}

bool WindowSettings::eventFilter(QObject* watched, QEvent* event) {
    // Only the settings' own window is handled, and the filter always returns false, so the window
    // still gets every event.
    if (watched != &window_)
        return false;
    // Each showing brings the window back within a screen.
    if (event->type() == QEvent::Show)
        keepOnScreen(window_);
    // Only the first paint resets the baseline geometry; the baseline values stay as read.
    if (event->type() == QEvent::Paint && !drawnBefore_) {
        drawnBefore_ = true;
        // Drawn, the window stands where the platform put it, which is no change of the user's.
        unchangedGeometry_ = geometry();
        takeUnchanged();
    }
    return false;
}

}  // namespace qz::gui
