// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows and boxes kept where the user can reach them: fully on the available area of a screen
// (without the panels), whatever a settings file restored or the screen's scale makes of them.

#include <QRect>

class QWidget;

namespace qz::gui {

/// `frame` moved fully onto the available area of the screen nearest to it (the one holding its
/// centre, else the closest); a frame wider or taller than that area keeps its size with its top or
/// left edge on the area's, so that its title and top left corner stay in reach.
QRect placeOnScreen(const QRect& frame);

/// Limits `window`'s size to the available area of its nearest screen (never below its minimum
/// size) and moves it fully onto that area. Does nothing to a window that lies there already.
void keepOnScreen(QWidget& window);

}  // namespace qz::gui
