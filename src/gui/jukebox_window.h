// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The jukebox window. What is where: the window itself, its buttons and their enabled rules are
// in jukebox_window.cpp; the list's rows in jukebox_queue_model.*; the Add, Load List and Save
// List dialogs in jukebox_list_dialogs.cpp; what drops and the command line hand to it in
// jukebox_given_paths.cpp; "juke.prf" in jukebox_settings.cpp. The queue and its play flow are
// the core's `PlayerJukebox`, the same the command-line jukebox runs.

#include <QAction>
#include <QWidget>

#include <functional>

#include "app/player_jukebox.h"
#include "gui/window_thread.h"
#include "jukebox/jukebox.h"

class QListView;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace qz {
class SettingsPlace;
}

namespace qz::gui {

class QueueModel;
class TMainform;
class WindowSettings;

/// The jukebox window: the queue on the left, its buttons on the right, the status line below.
/// Songs it starts play once through the main window's player, and at the end of each the next
/// one follows.
class TJBox final : public QWidget {
    Q_OBJECT
  public:
    /// Reads "juke.prf". The jukebox plays through the main window's player, each Play with
    /// `options`; `clock` is the millisecond clock Shuffle reads.
    TJBox(TMainform& mainform, const SettingsPlace& settings, MillisecondClock clock,
          std::function<PlayOptions()> options, QWidget* parent = nullptr);
    ~TJBox() override;

    /// The jukebox on the player; the main window's Play and Stop go through it.
    PlayerJukebox& host() { return host_; }
    Jukebox& jukebox() { return host_.jukebox(); }
    std::size_t queueCount() const { return host_.jukebox().queue().count(); }

    /// Adds what a drop of `paths` brings (each path as a path given to the program, one that has
    /// gone adding nothing); returns the count of the last path. What cannot be added is shown.
    int addPaths(const QStringList& paths);
    /// Queues what each item means (a song, a list's entries, a folder's MIDI files), shows the
    /// window and starts the queue unless it plays already; returns how many entries came in, or
    /// -1 when none did and why has been shown (a list that cannot be read).
    int queueAndStart(const QStringList& items);
    /// Re-evaluates the actions, the status line and the play mark; run on every change of state.
    void updateActions();
    /// The queue or the wait for its head changed behind the list's back: shows it anew, and
    /// the actions here and on the music box.
    void queueChanged();

    QListView* ListBox1 = nullptr;
    QueueModel* model = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QAction* ActionAdd = nullptr;
    QAction* ActionRemove = nullptr;
    QAction* ActionUp = nullptr;
    QAction* ActionDown = nullptr;
    QAction* ActionShuffle = nullptr;
    QAction* ActionLoad = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionPlayJuke = nullptr;
    QAction* ActionSkip = nullptr;
    QPushButton* ButtonAdd = nullptr;
    QPushButton* ButtonRemove = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QPushButton* Shuffle = nullptr;
    QPushButton* ButtonLoad = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* PlayJuke = nullptr;
    QPushButton* ButtonSkip = nullptr;
    QPushButton* ButtonClose = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Sort1 = nullptr;

  signals:
    /// The actions' states or the status line may have changed.
    void stateChanged();

  public:
    /// Reads a list file into the queue (Load List after its dialog); errors are shown.
    void loadList(const QString& path);
    /// Writes the queue to a list file (Save List after its dialog); errors are shown.
    void saveList(const QString& path);
    /// Appends what the files the Add dialog returned mean, in its order.
    void addFiles(const QStringList& files);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createActions();
    void createControls();
    QPushButton* panelButton(QAction* action, const QString& caption, QRect geometry);
    /// Places the panel's controls at their designed places, each made larger where its text
    /// needs more room in the font it has, and the rows below moved down to make way.
    void placePanel();
    void ActionAddExecute();
    void ActionLoadExecute();
    void ButtonSaveClick();
    /// The list's selection and focus, copied into the queue.
    void takeSelectionFromList();
    /// The queue's selection and focus, shown in the list.
    void showSelectionInList();
    /// The play mark follows the song that plays, and the list keeps it in view.
    void showPlayingEntry();
    /// Queues what `path`, named on a command line or in a dialog, means and returns how many
    /// entries came in; -1 after showing why it cannot be queued.
    int addGivenPath(const std::string& path);
    void DropFiles(const QStringList& paths);
    void LoadSettings();
    void SaveSettings();

    TMainform& mainform_;
    const SettingsPlace& settings_;
    WindowSettings* settingsFile_ = nullptr;  // "juke.prf"
    MillisecondClock clock_;
    WindowThreadLoop loop_{this};
    PlayerJukebox host_;
    QWidget* panel_ = nullptr;
    bool syncingSelection_ = false;
    std::string markedSong_;  // the path of the head while it is marked as playing
    QString addFolder_;       // the Add dialog's folder and first file, kept in "juke.prf"
    QString addFileName_;
};

}  // namespace qz::gui
