// SPDX-License-Identifier: GPL-3.0-or-later
// What comes to the jukebox from outside the window's own dialogs: drops on either window, and the
// files of the command line, of a second start and of the desktop's media controls.

#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>

#include <algorithm>
#include <stdexcept>

#include "gui/dropped_paths.h"
#include "gui/jukebox_window.h"
#include "gui/messages.h"
#include "jukebox/folder_scan.h"
#include "jukebox/given_paths.h"

namespace qz::gui {

int TJBox::addGivenPath(const std::string& path) {
    try {
        return qz::addGivenPath(path, jukebox().queue(), MissingPath::Queue);
    } catch (const std::runtime_error& e) {
        showMessage(this, withFullStop(QString::fromStdString(e.what())));
        return -1;
    }
}

int TJBox::addPaths(const QStringList& paths) {
    const int count =
        addDroppedPaths(toStdPaths(paths), jukebox().queue(), [this](const std::string& message) {
            showMessage(this, withFullStop(QString::fromStdString(message)));
        });
    queueChanged();
    return count;
}

int TJBox::queueAndStart(const QStringList& items) {
    int added = 0;
    bool refused = false;
    for (const QString& item : items) {
        const int count = addGivenPath(item.toStdString());
        refused = refused || count < 0;
        added += std::max(count, 0);
    }
    queueChanged();
    show();
    raise();
    // While the queue plays, the new entries wait their turn.
    ActionPlayJuke->trigger();
    return added == 0 && refused ? -1 : added;
}

void TJBox::DropFiles(const QStringList& paths) {
    const int count = addPaths(paths);
    StatusBar1->showMessage(QString::fromStdString(dropReport(count)));
}

void TJBox::dragEnterEvent(QDragEnterEvent* event) {
    acceptFileDrag(event);
}

void TJBox::dropEvent(QDropEvent* event) {
    DropFiles(droppedPaths(event->mimeData()));
    event->acceptProposedAction();
}

}  // namespace qz::gui
