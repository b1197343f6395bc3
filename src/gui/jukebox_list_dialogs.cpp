// SPDX-License-Identifier: GPL-3.0-or-later
// The jukebox's dialogs: Add, Load List and Save List, and what their answers do to the queue.

#include <QFileDialog>
#include <QFileInfo>

#include "gui/jukebox_window.h"
#include "gui/messages.h"
#include "jukebox/list_file.h"
#include "song/atomic_file.h"

namespace qz::gui {

// The dialog opens without blocking and deletes itself on closing; the chosen files come back
// through filesSelected to addFiles. It starts in the folder last added from, with the file last
// added selected.
void TJBox::ActionAddExecute() {
    auto* dialog =
        new QFileDialog(this, QString(), addFolder_,
                        QStringLiteral("MIDI files (*.mid *.midi *.kar);;All files (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDefaultSuffix(QStringLiteral("mid"));
    if (!addFileName_.isEmpty())
        dialog->selectFile(addFileName_);
    connect(dialog, &QFileDialog::filesSelected, this, &TJBox::addFiles);
    dialog->open();
}

// Remembers the first file of the selection and its folder for the next Add. Each file goes
// through addGivenPath, which shows its own error and goes on with the rest; the queue is told of
// the change once, after all of them.
void TJBox::addFiles(const QStringList& files) {
    if (files.isEmpty())
        return;
    addFolder_ = QFileInfo(files.front()).absolutePath();
    addFileName_ = files.front();
    for (const QString& file : files) addGivenPath(file.toStdString());
    queueChanged();
}

// Load opens on the dialog's default folder and takes a single existing file; its answer comes
// back through fileSelected to loadList.
void TJBox::ActionLoadExecute() {
    auto* dialog = new QFileDialog(
        this, QString(), QString(),
        QStringLiteral("QZP List File (*.qzl);;TMidi Player list files (*.TO2);;All files (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, &TJBox::loadList);
    dialog->open();
}

void TJBox::loadList(const QString& path) {
    try {
        // The list is read in full before replace runs, so a list file that fails leaves the queue
        // untouched and sends no queueChanged.
        jukebox().queue().replace(readListFile(path.toStdString()));
    } catch (const ListFileError& e) {
        showMessage(this, withFullStop(QString::fromStdString(e.what())));
        return;
    }
    queueChanged();
}

void TJBox::ButtonSaveClick() {
    auto* dialog =
        new QFileDialog(this, QString(), QString(), QStringLiteral("List files (*.qzl)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A name typed without a suffix gets ".qzl".
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("qzl"));
    connect(dialog, &QFileDialog::fileSelected, this, &TJBox::saveList);
    dialog->open();
}

void TJBox::saveList(const QString& path) {
    try {
        // Writes the texts of the queue's entries. Only FileWriteError is caught and shown.
        writeListFile(path.toStdString(), jukebox().queue().texts());
    } catch (const FileWriteError& e) {
        showMessage(this, withFullStop(QString::fromStdString(e.what())));
    }
}

}  // namespace qz::gui
