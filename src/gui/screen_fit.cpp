// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace qz::gui {

namespace {

/// How far `point` lies outside `area`, in steps along either axis.
long long distanceOutside(const QPoint& point, const QRect& area) {
    const long long dx = std::max({0, area.left() - point.x(), point.x() - area.right()});
    const long long dy = std::max({0, area.top() - point.y(), point.y() - area.bottom()});
    return dx + dy;
}

const QScreen* nearestScreen(const QRect& frame) {
    const QPoint centre = frame.center();
    if (const QScreen* holding = QGuiApplication::screenAt(centre))
        return holding;
    const QScreen* nearest = nullptr;
    long long best = std::numeric_limits<long long>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const long long distance = distanceOutside(centre, screen->availableGeometry());
        if (distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    return nearest;
}

/// One axis of `placeOnScreen`: the start of a span of `length` moved into [first, first + room).
int placeSpan(int start, int length, int first, int room) {
    if (length >= room)
        return first;
    return std::clamp(start, first, first + room - length);
}

}  // namespace

QRect placeOnScreen(const QRect& frame) {
    const QScreen* screen = nearestScreen(frame);
    if (screen == nullptr)
        return frame;
    const QRect area = screen->availableGeometry();
    QRect placed = frame;
    placed.moveTo(placeSpan(frame.left(), frame.width(), area.left(), area.width()),
                  placeSpan(frame.top(), frame.height(), area.top(), area.height()));
    return placed;
}

void keepOnScreen(QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QScreen* screen = nearestScreen(frame);
    if (screen == nullptr)
        return;
    // The window's own size leaves room for the frame the window manager puts round it.
    const QSize decoration = frame.size() - window.size();
    const QSize room = screen->availableGeometry().size() - decoration;
    const QSize size = window.size().boundedTo(room).expandedTo(window.minimumSize());
    if (size != window.size())
        window.resize(size);
    const QRect placed = placeOnScreen(QRect(frame.topLeft(), size + decoration));
    if (placed.topLeft() != frame.topLeft())
        window.move(placed.topLeft());
}

}  // namespace qz::gui
