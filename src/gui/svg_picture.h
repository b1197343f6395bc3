// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>

namespace qz::gui {

/// An SVG resource rendered at `size` (design pixels) for a screen of `devicePixelRatio`, so art
/// stays crisp at any scale; fractional ratios are kept, never rounded.
QPixmap renderSvg(const QString& resource, QSize size, qreal devicePixelRatio);

}  // namespace qz::gui
