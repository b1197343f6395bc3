// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The jukebox's queue as its list shows it: each entry's song title with the file name greyed
// beside it and the path as a tooltip; the entry that plays in bold with a play mark.

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <atomic>

#include "jukebox/jukebox.h"
#include "jukebox/song_titles.h"

namespace qz::gui {

class QueueModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        FileNameRole = Qt::UserRole + 1,  // the entry's file name, without its folder
        PlayingRole,                      // whether the entry plays or waits to play
    };

    explicit QueueModel(const Jukebox& jukebox, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    /// The title is the file name without its extension until the song's own has been read,
    /// which happens off the window thread, only for the rows that are shown.
    QVariant data(const QModelIndex& index, int role) const override;
    /// The queue has changed as a whole.
    void reset();
    /// Whether the head plays may have changed.
    void headChanged();

  private:
    void titlesArrived();

    const Jukebox& jukebox_;
    // Set while a refresh for new titles is on its way to the window thread, so a burst of titles
    // asks for one.
    std::atomic<bool> refreshPosted_{false};
    // Last: its reading thread ends before the rest of the model goes.
    mutable SongTitles titles_;
};

/// Paints a row of the queue: the play mark, the title (bold when it plays) and the file name in a
/// paler colour, both shortened with "..." when the row is too narrow.
class QueueItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    /// What a row shows in `width` pixels: the title and the file name beside it (empty when it
    /// is the title), each shortened only when the row cannot hold them whole.
    struct RowTexts {
        QString title;
        int titleWidth = 0;
        QString fileName;
        int fileLeft = 0;  // where the file name starts, from the title's left
    };
    static RowTexts rowTexts(const QFont& titleFont, const QFont& fileFont, const QString& title,
                             const QString& fileName, int width);
};

}  // namespace qz::gui
