// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dropped_paths.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace qz::gui {

// Accepts any drag whose data holds URLs, local or not, so a drop of web links alone is accepted
// here and then yields no paths.
void acceptFileDrag(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

QStringList droppedPaths(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        // URLs that are not local files are skipped, so the list may come back empty.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

std::vector<std::string> toStdPaths(const QStringList& paths) {
    std::vector<std::string> result;
    // One entry for each path, in the same order.
    result.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) result.push_back(p.toStdString());
    return result;
}

}  // namespace qz::gui
