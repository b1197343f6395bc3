// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a drop on one of the program's windows brings: the local paths of its files and folders.

#include <QStringList>

#include <string>
#include <vector>

class QDragEnterEvent;
class QMimeData;

namespace qz::gui {

/// Accepts a drag that carries files or folders, so the window shows it may be dropped.
void acceptFileDrag(QDragEnterEvent* event);

/// The local paths a drop carries, in the order the desktop gives them; other URLs are left out.
QStringList droppedPaths(const QMimeData* data);

/// The paths as the core takes them.
std::vector<std::string> toStdPaths(const QStringList& paths);

}  // namespace qz::gui
