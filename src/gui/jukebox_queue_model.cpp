// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/jukebox_queue_model.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qz::gui {

namespace {

// The play mark's green, as on the music box's Play button.
const QColor kPlayMarkColour(46, 125, 50);

// Returns the text after the last '/', or the whole path when it has none: "/music/a.mid" gives
// "a.mid".
QString fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// The title reader calls back on its own thread. The exchange lets only the first arrival post
// titlesArrived; later arrivals post nothing until titlesArrived clears the flag, so a burst of
// titles costs one refresh.
QueueModel::QueueModel(const Jukebox& jukebox, QObject* parent)
    : QAbstractListModel(parent), jukebox_(jukebox), titles_([this] {
          // On the reading thread: only a queued call reaches the model.
          if (!refreshPosted_.exchange(true))
              QMetaObject::invokeMethod(this, &QueueModel::titlesArrived, Qt::QueuedConnection);
      }) {}

int QueueModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(jukebox_.queue().count());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    // A row past the end gives an empty value, since the queue may already be shorter than the
    // view thinks.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const std::string& path = jukebox_.queue().entry(row);
    // Only the head row can be marked playing, and only while the jukebox plays it.
    const bool playing = row == 0 && jukebox_.headPlays();
    switch (role) {
        case Qt::DisplayRole: {
            const std::optional<std::string> title = titles_.find(path);
            // While the title is still unknown, the file name shows without its last suffix:
            // "a.b.mid" shows as "a.b". A title found but empty shows the full file name.
            if (!title)
                return QFileInfo(QString::fromStdString(path)).completeBaseName();
            return title->empty() ? fileNameOf(path) : QString::fromStdString(*title);
        }
        case FileNameRole:
            return fileNameOf(path);
        case Qt::ToolTipRole:
            return QString::fromStdString(path);
        case Qt::FontRole: {
            // Rows that are not playing return nothing, so the view keeps its own font.
            if (!playing)
                return {};
            QFont bold = QApplication::font();
            bold.setBold(true);
            return bold;
        }
        case PlayingRole:
            return playing;
        case Qt::AccessibleTextRole:
            // Spoken as "title, file name", with ", playing" added for the playing head.
            return data(index, Qt::DisplayRole).toString() + QStringLiteral(", ") +
                   fileNameOf(path) + (playing ? QStringLiteral(", playing") : QString());
        default:
            return {};
    }
}

// A full reset, so views ask again for the row count and every row.
void QueueModel::reset() {
    beginResetModel();
    endResetModel();
}

void QueueModel::headChanged() {
    // Only the head row's font and play mark are refreshed; its title stays as it was.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(0), {Qt::FontRole, PlayingRole});
}

void QueueModel::titlesArrived() {
    // Cleared before emitting, so titles that arrive during the repaint post a fresh refresh.
    refreshPosted_ = false;
    // The view repaints the rows it shows; the others ask again when they come into view.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

void QueueItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    // The style draws background and selection with the text cleared; title and file name are then
    // drawn by hand.
    initStyleOption(&item, index);
    const QString title = item.text;
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const bool selected = (item.state & QStyle::State_Selected) != 0;
    const QColor text = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor pale = text;
    pale.setAlphaF(0.55f);

    const QRect room = item.rect.adjusted(2, 0, -2, 0);
    const QFontMetrics titleMetrics(item.font);
    // The mark's width, one line height of the title font, is set aside on every row, playing or
    // not, so all titles start at the same place.
    const int markWidth = titleMetrics.height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(QueueModel::PlayingRole).toBool()) {
        // The triangle is inset by a quarter of the mark's width on the left, a fifth on the right
        // and a quarter of the height top and bottom: with width 16 and row height 20 it spans x+4
        // to x+12.8 and y+5 to y+15.
        const QRectF mark = QRectF(room.left(), room.top(), markWidth, room.height())
                                .adjusted(markWidth * 0.25, room.height() * 0.25, -markWidth * 0.2,
                                          -room.height() * 0.25);
        QPainterPath triangle;
        triangle.moveTo(mark.topLeft());
        triangle.lineTo(mark.right(), mark.center().y());
        triangle.lineTo(mark.bottomLeft());
        triangle.closeSubpath();
        painter->fillPath(triangle, kPlayMarkColour);
    }

    const QRect textRoom = room.adjusted(markWidth, 0, 0, 0);
    const QString fileName = index.data(QueueModel::FileNameRole).toString();
    const RowTexts shown = rowTexts(item.font, option.font, title, fileName, textRoom.width());
    painter->setFont(item.font);
    painter->setPen(text);
    // The right edge is pulled in by the difference between the row's text room and titleWidth, so
    // the title is clipped to the room rowTexts gave it.
    painter->drawText(textRoom.adjusted(0, 0, shown.titleWidth - textRoom.width(), 0),
                      Qt::AlignLeft | Qt::AlignVCenter, shown.title);
    // The file name is empty when it equals the title, and then nothing more is drawn.
    if (!shown.fileName.isEmpty()) {
        const QRect fileRoom = textRoom.adjusted(shown.fileLeft, 0, 0, 0);
        // The file name keeps the view's own font, so the playing row's bold applies to the title
        // alone.
        painter->setFont(option.font);
        painter->setPen(pale);
        painter->drawText(fileRoom, Qt::AlignLeft | Qt::AlignVCenter, shown.fileName);
    }
    painter->restore();
}

namespace {

/// The width a text takes, rounded up: a width rounded down would have the text shortened to fit
/// the very room it was measured for.
int widthOf(const QFont& font, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

QueueItemDelegate::RowTexts QueueItemDelegate::rowTexts(const QFont& titleFont,
                                                        const QFont& fileFont, const QString& title,
                                                        const QString& fileName, int width) {
    RowTexts texts;
    // Worked case, width 300: a title needing 250, a gap of 8 and a file name of 100 sum to 358 >
    // 300, so the title gets min(250, 300*2/3 = 200) = 200 and is elided at the right. The file
    // name then starts at 208 with 92 left and is elided in the middle.
    const bool showFileName = fileName != title;
    const int gap = showFileName ? widthOf(fileFont, QStringLiteral("  ")) : 0;
    const int titleNeeds = widthOf(titleFont, title);
    const int fileNeeds = showFileName ? widthOf(fileFont, fileName) : 0;
    // Whole when both fit; otherwise the title takes what it needs, leaving the file name at
    // least a third of the row.
    const int titleRoom = titleNeeds + gap + fileNeeds <= width ? titleNeeds
                          : showFileName ? std::min(titleNeeds, width * 2 / 3)
                                         : std::min(titleNeeds, width);
    texts.titleWidth = titleRoom;
    texts.title = titleNeeds <= titleRoom
                      ? title
                      : QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRoom);
    // fileLeft and fileName are set only when the file name is shown; otherwise they keep
    // RowTexts' defaults.
    if (showFileName) {
        texts.fileLeft = titleRoom + gap;
        const int fileRoom = width - texts.fileLeft;
        texts.fileName = fileNeeds <= fileRoom ? fileName
                                               : QFontMetrics(fileFont).elidedText(
                                                     fileName, Qt::ElideMiddle, fileRoom);
    }
    return texts;
}

}  // namespace qz::gui
