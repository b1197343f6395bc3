// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/music_box_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <stdexcept>

#include "app/music_box_player.h"
#include "gui/messages.h"
#include "song/atomic_file.h"

namespace qz::gui {

void exportMusicBox(QWidget& window, MusicBoxPlayer& player, const ArrangementOptions& options,
                    const QString& path, bool withTempo) {
    // Only std::runtime_error from the export or the write is shown; any other exception leaves
    // this function.
    try {
        writeFileAtomically(path.toStdString(), player.exportMusicBox(options, withTempo));
    } catch (const std::runtime_error& e) {
        showMessage(&window, QString::fromStdString(e.what()));
    }
}

void askAndExportMusicBox(QWidget& window, MusicBoxPlayer& player,
                          std::function<ArrangementOptions()> options) {
    // A song at /a/b/tune.v2.mid offers /a/b/tune.v2 (music box).mid: completeBaseName drops only
    // the last suffix.
    const QFileInfo song(QString::fromStdString(player.Song().path));
    auto* dialog = new QFileDialog(
        &window, QStringLiteral("Export Music Box"),
        song.dir().filePath(song.completeBaseName() + QStringLiteral(" (music box).mid")),
        QStringLiteral("MIDI File (*.mid)"));
    // open() returns at once, so the dialog outlives this call and deletes itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix is given ".mid".
    dialog->setDefaultSuffix(QStringLiteral("mid"));
    // With the window as context, the connection ends if the window is destroyed first. The
    // options are asked for only when a file is chosen, and the export always includes the tempo.
    QObject::connect(dialog, &QFileDialog::fileSelected, &window,
                     [&window, &player, options = std::move(options)](const QString& file) {
                         exportMusicBox(window, player, options(), file, true);
                     });
    dialog->open();
}

}  // namespace qz::gui
