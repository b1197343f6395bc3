#pragma once

#include <QAbstractListModel>
#include <QAction>
#include <QTimer>
#include <QWidget>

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

class TMainform;
class WindowSettings;

/// The queue as the list shows it: one row an entry, as it stands.
class QueueModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit QueueModel(const JukeboxQueue& queue, QObject* parent = nullptr)
        : QAbstractListModel(parent), queue_(queue) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// The queue has changed as a whole.
    void reset();

  private:
    const JukeboxQueue& queue_;
};

/// The jukebox window: the queue on the left, its buttons on the right, the status line below.
/// Songs it starts play once through the main window's play flow, and at the end of each the next
/// one follows.
class TJBox final : public QWidget, private JukeboxHost {
    Q_OBJECT
  public:
    /// Reads "juke.prf". `clock` is the millisecond clock Shuffle reads.
    TJBox(TMainform& mainform, const SettingsPlace& settings, MillisecondClock clock,
          QWidget* parent = nullptr);

    Jukebox& jukebox() { return jukebox_; }
    std::size_t queueCount() const { return jukebox_.queue().count(); }
    /// A single pass that the jukebox started has ended (handed over to the window thread).
    void SongEnded();
    /// Adds the MIDI files a drop of `paths` stands for; returns the count of the last path.
    int addPaths(const QStringList& paths);
    /// Queues the items of the command line (folders and files as a drop adds them, list files as
    /// Load List reads them) and starts the queue.
    void queueAndStart(const QStringList& items);
    /// Re-evaluates the actions and the status line; run on every change of state.
    void updateActions();
    /// The queue changed behind the list's back: shows it anew.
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
    QTimer Timer1;

  signals:
    /// The actions' states or the status line may have changed.
    void stateChanged();

  public:
    /// Reads a list file into the queue (Load List after its dialog); errors are shown.
    void loadList(const QString& path);
    /// Writes the queue to a list file (Save List after its dialog); errors are shown.
    void saveList(const QString& path);
    /// Appends the files the Add dialog returned, in its order.
    void addFiles(const QStringList& files);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // What the jukebox asks of the player.
    int LoadByName(const std::string& path) override;
    void PlayFromJukebox() override;
    void StopClick() override;
    bool isPlaying() const override;
    std::string songPath() const override;
    std::string songTitle() const override;
    void armStartTimer() override;

    void createActions();
    void createControls();
    QPushButton* panelButton(QAction* action, const QString& caption, QRect geometry);
    void ActionAddExecute();
    void ActionLoadExecute();
    void ButtonSaveClick();
    /// The list's selection and focus, copied into the queue.
    void takeSelectionFromList();
    /// The queue's selection and focus, shown in the list.
    void showSelectionInList();
    void DropFiles(const QStringList& paths);
    void LoadSettings();
    void SaveSettings();

    TMainform& mainform_;
    const SettingsPlace& settings_;
    WindowSettings* settingsFile_ = nullptr;  // "juke.prf"
    MillisecondClock clock_;
    Jukebox jukebox_{*this};
    QWidget* panel_ = nullptr;
    bool syncingSelection_ = false;
    QString addFolder_;  // the Add dialog's folder and first file, kept in "juke.prf"
    QString addFileName_;
};

}  // namespace qz::gui
