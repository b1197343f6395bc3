// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/music_box_player.h"
#include "app/run_down_timer.h"
#include "gui/window_thread.h"

class QLabel;
class QPushButton;

namespace qz {
class Sequencer;
class SettingsPlace;
}  // namespace qz

namespace qz::gui {

class BoxWorks;
class ImageButton;
class StripViewWindow;
class Sounds;
class TJBox;
class TLogWindow;
class TMidiDevice;
class TOption;
class TVersion;
class WindowSettings;

/// The other windows the main window reaches; all live as long as it does.
struct MainformPeers {
    TMidiDevice* device = nullptr;
    TOption* option = nullptr;
    TLogWindow* log = nullptr;
    TVersion* version = nullptr;
    TJBox* jukebox = nullptr;
};

/// The music box on the screen: a frameless window painted with the skin, the five image buttons
/// Load, Play, Rewind, Stop and End, the song's name on a paper label, and a pop-up menu for the
/// other windows. It owns the player, and with it the song and the play list.
class TMainform final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 273;
    static constexpr int kHeight = 405;
    /// The song name's label is centred on this x.
    static constexpr int kSongNameCentre = 123;
    static constexpr int kSongNameTop = 304;

    TMainform(Sequencer& sequencer, const SettingsPlace& settings, Sounds& sounds,
              QWidget* parent = nullptr);
    ~TMainform() override;

    void setPeers(const MainformPeers& peers);
    /// What closing the music box does: End, which the application carries out.
    void setEnd(std::function<void()> end) { end_ = std::move(end); }
    /// Writes "qzplr.prf"; what the user must be told goes to `tell`.
    void writeSettings(const std::function<void(const QString&)>& tell);

    /// Loads a MIDI file as the current song: 0, or -1 after a failed read whose error has been
    /// shown.
    int LoadByName(const QString& path);
    /// Shows the song the player has just loaded: its name on the label, the actions anew.
    void showLoadedSong();
    /// The play flow; true gives a single pass. The Play button's Play goes through the jukebox,
    /// which in the second before a queued song starts that song instead. With no output open it
    /// says so and offers the device window instead.
    void PlayClick(bool fromJukebox);
    /// Stops what plays, and a queued song waiting to play.
    void StopClick();
    /// Loads the file and plays it as the Play button does; a file that cannot be read leaves the
    /// window idle after its error.
    void loadAndPlay(const QString& path);
    MusicBoxPlayer& player() { return *player_; }
    /// Re-evaluates what each action allows; run on every change of state.
    void updateActions();
    /// The actions whose keys work from every window: Load, Play or Stop, Wind, End.
    QList<QAction*> programKeys() const;
    /// What the box says of the part of it at `at` (the spring's gauge, the winding key); empty
    /// where it has nothing to say.
    QString toolTipAt(QPoint at) const;

    QAction* Load = nullptr;
    QAction* Rewind = nullptr;
    QAction* ActionPlay = nullptr;
    QAction* ActionStop = nullptr;
    QAction* End = nullptr;
    QAction* PlayOrStop = nullptr;
    QAction* MenuKey = nullptr;
    ImageButton* Openmidibutton = nullptr;
    ImageButton* PlayButton = nullptr;
    ImageButton* RwindButton = nullptr;
    ImageButton* StopButton = nullptr;
    ImageButton* EndButton = nullptr;
    QLabel* SongName = nullptr;
    QPushButton* Button1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Option1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Device1 = nullptr;
    QAction* JukeBox1 = nullptr;
    QAction* Log1 = nullptr;
    QAction* ExportMusicBox1 = nullptr;
    QAction* ExportStrip1 = nullptr;
    QAction* ExportCylinder1 = nullptr;
    QAction* StripView1 = nullptr;
    /// The moving parts painted over the skin.
    BoxWorks& works() { return *works_; }
    /// The strip view, made when first asked for.
    StripViewWindow& stripView();
    QTimer Timer1;

  signals:
    /// Something the actions or the spring show may have changed: playing, the song, the tempo.
    void stateChanged();
    /// Another song has been loaded.
    void songChanged();

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    /// `Timer1` as the play flow sees it.
    class SpringTimer final : public RunDownTimer {
      public:
        explicit SpringTimer(QTimer& timer) : timer_(timer) {}
        void setInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
        void setEnabled(bool enabled) override;
        bool isEnabled() const override { return timer_.isActive(); }

      private:
        QTimer& timer_;
    };

    void createActions();
    void createButtons();
    void createMenu();
    void popUpMenuOnTheBox();
    void FormShow();
    void ReadClick();
    void WindClick();
    void Timer1Timer();
    /// Files and folders dropped on the box go to the jukebox, which shows itself when the last
    /// of them added any.
    void FilesDropped(const QStringList& paths);
    void EndButtonClick();
    void Option1Click();
    void Image2Click();
    void showSongName();

    const SettingsPlace& settings_;
    WindowSettings* settingsFile_ = nullptr;  // "qzplr.prf"
    std::function<void()> end_;
    Sounds& sounds_;
    MainformPeers peers_;
    WindowThreadLoop loop_{this};
    SpringTimer springTimer_{Timer1};
    std::unique_ptr<MusicBoxPlayer> player_;
    // Children that refer to the player: the destructor deletes them before the player goes.
    BoxWorks* works_ = nullptr;
    StripViewWindow* stripView_ = nullptr;
    bool shownBefore_ = false;
    QString dialogFolder_;  // the Load dialog's folder and file name, kept in "qzplr.prf"
    QString dialogFileName_;
    QPixmap skin_;
    std::optional<QPoint> dragOffset_;  // while the skin is dragged by hand
};

}  // namespace qz::gui
