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

int bounded(std::int32_t value, int low) {
    return std::clamp<std::int32_t>(value, low, kFarthest);
}

}  // namespace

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
    file_.setUnchanged(lines());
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
    window_.resize(QSize(width, height).expandedTo(window_.minimumSizeHint()));
    keepOnScreen(window_);
}

std::vector<std::string> WindowSettings::lines() const {
    std::vector<std::string> all =
        settingsHeader({window_.y(), window_.x(), window_.width(), window_.height()});
    for (std::string& value : values_()) all.push_back(std::move(value));
    return all;
}

void WindowSettings::write(const std::function<void(const QString&)>& tell) {
    file_.write(lines(),
                [&tell](const std::string& problem) { tell(QString::fromStdString(problem)); });
}

void WindowSettings::writeAndTell() {
    write([this](const QString& problem) { showMessage(&window_, problem); });
}

bool WindowSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show) {
        keepOnScreen(window_);
        if (!shownBefore_) {
            shownBefore_ = true;
            // Where the platform first put the window is no change of the user's.
            file_.setUnchanged(lines());
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qz::gui
