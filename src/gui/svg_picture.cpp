// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/svg_picture.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace qz::gui {

QPixmap renderSvg(const QString& resource, QSize size, qreal devicePixelRatio) {
    // The device size is rounded up, never down: a 24x24 design at ratio 1.25 gives 30x30 pixels,
    // and 15x15 at 1.5 gives 22.5, taken as 23.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole picture is stretched over every device pixel, not drawn at its own size.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    // The ratio is set after drawing, so layouts take the pixmap at `size` while it holds the
    // finer pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace qz::gui
