// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/image_button.h"

#include <QAction>
#include <QEvent>
#include <QPainter>

#include "gui/svg_picture.h"

namespace qz::gui {

ImageButton::ImageButton(const QString& pictureName, QAction* action, QWidget* parent)
    : QToolButton(parent), pictureName_(pictureName) {
    setDefaultAction(action);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(action->text());
    setAccessibleName(action->text());
}

// Returns the picture for "up", "disabled" or "down", rendering all three together when the size
// or scale differs from the last render. The first call always renders, since the remembered ratio
// starts at 0.
const QPixmap& ImageButton::picture(const char* state) {
    const qreal ratio = devicePixelRatioF();
    if (ratio != renderedRatio_ || size() != renderedSize_) {
        // Rendered again when the window moves to a screen of another scale.
        renderedRatio_ = ratio;
        renderedSize_ = size();
        auto render = [&](const char* which) {
            return renderSvg(
                QStringLiteral(":/buttons/%1-%2.svg").arg(pictureName_, QLatin1String(which)),
                size(), ratio);
        };
        up_ = render("up");
        disabled_ = render("disabled");
        down_ = render("down");
    }
    // Any other state falls back to the up picture.
    if (qstrcmp(state, "down") == 0)
        return down_;
    if (qstrcmp(state, "disabled") == 0)
        return disabled_;
    return up_;
}

void ImageButton::paintEvent(QPaintEvent*) {
    // Disabled wins over down, so a disabled button never shows its pressed picture.
    const char* state = !isEnabled() ? "disabled" : isDown() ? "down" : "up";
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture(state));
}

void ImageButton::changeEvent(QEvent* event) {
    // A change of enabled state is repainted at once, so the disabled picture shows without
    // waiting for another repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QToolButton::changeEvent(event);
}

}  // namespace qz::gui
