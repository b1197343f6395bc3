// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QWindow>

#include <chrono>
#include <cmath>

#include "app/settings_file.h"
#include "gui/about_window.h"
#include "gui/box_works.h"
#include "gui/cylinder_export.h"
#include "gui/device_window.h"
#include "gui/dropped_paths.h"
#include "gui/image_button.h"
#include "gui/jukebox_window.h"
#include "gui/log_window.h"
#include "gui/messages.h"
#include "gui/music_box_export.h"
#include "gui/option_dialog.h"
#include "gui/program_keys.h"
#include "gui/sounds.h"
#include "gui/strip_export.h"
#include "gui/strip_view_window.h"
#include "gui/svg_picture.h"
#include "gui/window_settings.h"
#include "song/read_error.h"

namespace qz::gui {

namespace {

// The music box's own settings file. It keeps the window's place and the Load dialog's folder and
// file.
constexpr const char* kSettingsName = "qzplr.prf";
constexpr const char* kNoOutputMessage =
    "No MIDI output is open, so the music box cannot play. Choose an output in the MIDI Device "
    "window.";
// The paper colour behind the song's name.
const QColor kSongLabelColour(255, 255, 204);
// The brass plate the name stands on spans x 13 to 233; the name keeps clear of its rim.
constexpr int kSongNameWidest = 2 * (TMainform::kSongNameCentre - 13) - 8;

}  // namespace

// QTimer::start restarts a running timer, so the timer is started or stopped only when its state
// really differs.
void TMainform::SpringTimer::setEnabled(bool enabled) {
    if (enabled == timer_.isActive())
        return;
    enabled ? timer_.start() : timer_.stop();
}

// The player runs on this window's loop and spring timer, and every change of its state refreshes
// the actions. "qzplr.prf" keeps only the window's place, since its size is fixed. It is read at
// the first showing, in FormShow.
TMainform::TMainform(Sequencer& sequencer, const SettingsPlace& settings, Sounds& sounds,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), settings_(settings), sounds_(sounds) {
    setWindowTitle(QStringLiteral("Qazmir"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/qazmir.svg")));
    setFixedSize(kWidth, kHeight);
    setAcceptDrops(true);
    player_ = std::make_unique<MusicBoxPlayer>(sequencer, loop_, springTimer_, sounds_);
    player_->setLaysOutForViews(true);
    player_->setStateChanged([this] { updateActions(); });
    works_ = new BoxWorks(*this, *player_);
    connect(this, &TMainform::stateChanged, works_, &BoxWorks::stateChanged);
    connect(&Timer1, &QTimer::timeout, this, &TMainform::Timer1Timer);
    settingsFile_ = new WindowSettings(
        *this, settings_, kSettingsName, kIllegalVersionMessage, RestoredGeometry::Place, [this] {
            return std::vector<std::string>{settingsText(dialogFolder_.toStdString()),
                                            settingsText(dialogFileName_.toStdString())};
        });

    // Buttons and menu take the actions, so the actions come first. updateActions at the end needs
    // the menu's export entries. peers_ is still empty then, so Play and Stop follow the player
    // alone.
    createActions();
    createButtons();
    createMenu();

    SongName = new QLabel(this);
    SongName->setAutoFillBackground(true);
    QPalette paper = SongName->palette();
    paper.setColor(QPalette::Window, kSongLabelColour);
    paper.setColor(QPalette::WindowText, QColor(40, 28, 16));
    SongName->setPalette(paper);
    QFont labelFont = SongName->font();
    labelFont.setPixelSize(12);
    SongName->setFont(labelFont);
    SongName->setContentsMargins(4, 1, 4, 1);
    // Hidden until a song is loaded; showSongName shows it.
    SongName->hide();

    // The test export of the arrangement; no user reaches it, the menu's export does the same.
    Button1 = new QPushButton(this);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TMainform::Image2Click);
    updateActions();
}

TMainform::~TMainform() {
    // The child windows refer to the player, which goes before the widgets do.
    delete stripView_;
    delete works_;
}

// Built on first use only, so its connections are made once. A start request seeks while a song
// plays and has finished setting up. When stopped with a song loaded, it plays from that tick
// within the canvas's loop. In any other state it is ignored.
StripViewWindow& TMainform::stripView() {
    if (stripView_ == nullptr) {
        stripView_ = new StripViewWindow(*player_, *works_, this);
        // The box's keys work there too, as from every other window of the player.
        shareProgramKeys(*stripView_, programKeys(), SpaceKey::Plays);
        stripView_->setOptions([this](MusicBoxPlayer& player) {
            player.arrangeForView(peers_.option->playOptions());
        });
        connect(this, &TMainform::stateChanged, stripView_, &StripViewWindow::refresh);
        connect(this, &TMainform::stateChanged, &stripView_->canvas(), &StripCanvas::stateChanged);
        connect(this, &TMainform::songChanged, stripView_, &StripViewWindow::refresh);
        StripCanvas* canvas = &stripView_->canvas();
        connect(canvas, &StripCanvas::startRequested, this, [this](std::int32_t tick) {
            if (player_->isPlaying() && !player_->isSettingUp()) {
                player_->seekTo(tick);
            } else if (!player_->isPlaying() && player_->SongLoaded()) {
                PlayOptions options = peers_.option->playOptions();
                options.fromTick = tick;
                options.loopTicks = stripView_->canvas().loop();
                player_->PlayClick(options, false);
            }
        });
        connect(canvas, &StripCanvas::loopChanged, this,
                [this] { player_->setLoop(stripView_->canvas().loop()); });
        // A new song clears the loop, whose ticks belonged to the previous one.
        connect(this, &TMainform::songChanged, canvas, &StripCanvas::clearLoop);
        // Stopped, the view shows what the next Play would play: a changed option shows at once.
        if (peers_.option != nullptr)
            connect(peers_.option, &TOption::arrangementOptionsChanged, stripView_,
                    &StripViewWindow::refresh);
    }
    return *stripView_;
}

// The wind button's tooltip follows the box kind now and on every later change of the arrangement
// options. Without an option window the tooltip is left alone.
void TMainform::setPeers(const MainformPeers& peers) {
    peers_ = peers;
    if (peers_.option == nullptr)
        return;
    // A paper-strip box is turned by its crank: the key has no spring to wind.
    const auto tellWhatWindDoes = [this] {
        RwindButton->setToolTip(
            peers_.option->paperStripBox()
                ? QStringLiteral("Wind: a paper-strip box has no spring, so this winds nothing; "
                                 "its crank turns at the song's tempo. After a stop it plays on.")
                : Rewind->text());
    };
    connect(peers_.option, &TOption::arrangementOptionsChanged, this, tellWhatWindDoes);
    tellWhatWindDoes();
}

void TMainform::createActions() {
    Load = new QAction(QStringLiteral("Load"), this);
    Load->setShortcut(QKeySequence::Open);
    connect(Load, &QAction::triggered, this, &TMainform::ReadClick);
    // The button's tooltip says what it does: it winds the spring.
    Rewind = new QAction(QStringLiteral("Wind"), this);
    Rewind->setShortcut(Qt::Key_W);
    connect(Rewind, &QAction::triggered, this, &TMainform::WindClick);
    ActionPlay = new QAction(QStringLiteral("Play"), this);
    connect(ActionPlay, &QAction::triggered, this, [this] { PlayClick(false); });
    ActionStop = new QAction(QStringLiteral("Stop"), this);
    connect(ActionStop, &QAction::triggered, this, &TMainform::StopClick);
    End = new QAction(QStringLiteral("End"), this);
    End->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(End, &QAction::triggered, this, &TMainform::EndButtonClick);
    PlayOrStop = new QAction(QStringLiteral("Play or Stop"), this);
    // Space plays when Play is enabled, stops when Stop is, and otherwise does nothing.
    PlayOrStop->setShortcut(Qt::Key_Space);
    connect(PlayOrStop, &QAction::triggered, this, [this] {
        if (ActionPlay->isEnabled()) {
            ActionPlay->trigger();
        } else if (ActionStop->isEnabled()) {
            ActionStop->trigger();
        }
    });
    // Window-level actions, so their shortcuts work anywhere on the box. Play and Stop have no
    // shortcut of their own and are reached through Space.
    addActions({Load, End, PlayOrStop, Rewind});
    // The keyboard's menu key opens the menu on the box, not in a corner of the screen.
    MenuKey = new QAction(QStringLiteral("Menu"), this);
    // The menu key, or Shift+F10 where a keyboard has no such key.
    MenuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    connect(MenuKey, &QAction::triggered, this, &TMainform::popUpMenuOnTheBox);
    addAction(MenuKey);
}

// The keys other windows share with the box, so they work there too.
QList<QAction*> TMainform::programKeys() const {
    return {Load, PlayOrStop, Rewind, End};
}

void TMainform::popUpMenuOnTheBox() {
    // The menu opens under the song name's centre.
    PopupMenu1->popup(mapToGlobal(QPoint(kSongNameCentre, kSongNameTop)));
}

void TMainform::createButtons() {
    // Each picture button is bound to its action, whose enabled state and trigger it shares.
    auto place = [this](const char* picture, QAction* action, QRect geometry) {
        auto* button = new ImageButton(QString::fromLatin1(picture), action, this);
        button->setGeometry(geometry);
        return button;
    };
    Openmidibutton = place("load", Load, {50, 64, 139, 29});
    PlayButton = place("play", ActionPlay, {89, 112, 62, 30});
    RwindButton = place("rewind", Rewind, {70, 168, 99, 21});
    StopButton = place("stop", ActionStop, {89, 208, 57, 30});
    EndButton = place("end", End, {93, 256, 53, 25});
}

void TMainform::createMenu() {
    PopupMenu1 = new QMenu(this);
    Option1 = PopupMenu1->addAction(QStringLiteral("Option..."), this, &TMainform::Option1Click);
    About1 = PopupMenu1->addAction(QStringLiteral("About..."), this, [this] {
        // The About and MIDI Device windows block the whole application while they show.
        peers_.version->setWindowModality(Qt::ApplicationModal);
        peers_.version->show();
    });
    Device1 = PopupMenu1->addAction(QStringLiteral("MIDI Device..."), this, [this] {
        peers_.device->setWindowModality(Qt::ApplicationModal);
        peers_.device->show();
    });
    JukeBox1 = PopupMenu1->addAction(QStringLiteral("JukeBox..."), this, [this] {
        peers_.jukebox->show();
        peers_.jukebox->raise();
    });
    // The log window shows itself when reading repairs a note; once closed, it is reopened here.
    Log1 = PopupMenu1->addAction(QStringLiteral("Log Window..."), this, [this] {
        peers_.log->show();
        peers_.log->raise();
    });
    StripView1 = PopupMenu1->addAction(QStringLiteral("Strip View"), this, [this] {
        stripView().show();
        stripView().raise();
    });
    PopupMenu1->addSeparator();
    ExportMusicBox1 = PopupMenu1->addAction(QStringLiteral("Export Music Box..."), this, [this] {
        askAndExportMusicBox(*this, *player_,
                             [this] { return peers_.option->playOptions().arrangement; });
    });
    ExportStrip1 = PopupMenu1->addAction(QStringLiteral("Export Strip..."), this, [this] {
        askAndExportStrip(*this, *player_, *peers_.option);
    });
    ExportCylinder1 = PopupMenu1->addAction(QStringLiteral("Export Cylinder..."), this, [this] {
        askAndExportCylinder(*this, *player_, *peers_.option);
    });
}

// With a jukebox, Play and Stop follow its host's rules. Without one, Play needs a loaded song and
// a stopped box. The jukebox's updateActions runs after this window's states are set.
void TMainform::updateActions() {
    const bool playing = player_->isPlaying();
    Load->setEnabled(!playing);
    Rewind->setEnabled(player_->canWind());
    // In the second before the jukebox's next song the box counts as playing: Stop, and Space,
    // end the queue there.
    ActionPlay->setEnabled(peers_.jukebox != nullptr ? peers_.jukebox->host().canPlay()
                                                     : player_->SongLoaded() && !playing);
    ActionStop->setEnabled(peers_.jukebox != nullptr ? peers_.jukebox->host().canStop() : playing);
    // Exporting arranges the song afresh, which must not happen under a playing list.
    ExportMusicBox1->setEnabled(player_->SongLoaded() && !playing);
    ExportStrip1->setEnabled(player_->SongLoaded() && !playing);
    ExportCylinder1->setEnabled(player_->SongLoaded() && !playing);
    if (peers_.option != nullptr)
        peers_.option->setBoxPlaying(playing);
    if (peers_.jukebox != nullptr)
        peers_.jukebox->updateActions();
    emit stateChanged();
}

void TMainform::showEvent(QShowEvent* event) {
    // The settings are read and the buttons prepared only at the first showing, not each time the
    // window shows again.
    if (!shownBefore_) {
        shownBefore_ = true;
        FormShow();
    }
    QWidget::showEvent(event);
}

void TMainform::FormShow() {
    settingsFile_->read([this](const SettingsLines& lines) {
        dialogFolder_ = QString::fromStdString(lines.text(5));
        dialogFileName_ = QString::fromStdString(lines.text(6));
    });
    for (ImageButton* button : {Openmidibutton, PlayButton, RwindButton, StopButton, EndButton})
        button->setText({});
    updateActions();
}

// Writes "qzplr.prf", passing each message to `tell`.
void TMainform::writeSettings(const std::function<void(const QString&)>& tell) {
    settingsFile_->write(tell);
}

void TMainform::closeEvent(QCloseEvent* event) {
    // Closing the music box is End, whatever other windows are open: the application stops the
    // music, saves and ends. The box stays until then, for a message about the saving to show on.
    if (!end_)
        return;
    event->ignore();
    end_();
}

// The skin is rendered again only when it is missing or the device pixel ratio changes, as on a
// move to another screen. The works are drawn over it at every paint.
void TMainform::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (skin_.isNull() || skin_.devicePixelRatio() != ratio) {
        skin_ = renderSvg(QStringLiteral(":/skin/main.svg"), size(), ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, skin_);
    works_->paint(painter, BoxWorks::Clock::now());
}

// Only the left button winds the key or drags the box.
void TMainform::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The key winds the spring, as W does; the rest of the wood drags the box.
    if (BoxWorks::kWindingKeyArea.contains(event->position().toPoint())) {
        Rewind->trigger();
        return;
    }
    // The compositor moves the window where it can (Wayland, window managers that offer it);
    // elsewhere the skin is dragged by hand.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove())
        return;
    // The offset keeps the cursor on the same spot of the box. Pressed at (500, 300) with the
    // frame at (400, 250), the offset is (100, 50). A move to (520, 310) then puts the frame at
    // (420, 260).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

// Tooltips come from the painted areas rather than from child widgets. Where none applies, the
// last tooltip is hidden. The event counts as handled either way.
bool TMainform::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

QString TMainform::toolTipAt(QPoint at) const {
    // The gauge level is a fraction: 0.374 shows as 37 %.
    if (BoxWorks::gaugeArea().contains(at)) {
        return QStringLiteral("Spring: %1 % wound")
            .arg(static_cast<int>(std::lround(works_->gaugeLevel() * 100)));
    }
    if (BoxWorks::kWindingKeyArea.contains(at))
        return QStringLiteral("Wind the spring (W)");
    return {};
}

void TMainform::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *dragOffset_);
}

void TMainform::mouseReleaseEvent(QMouseEvent*) {
    dragOffset_.reset();
}

void TMainform::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        popUpMenuOnTheBox();
        return;
    }
    PopupMenu1->popup(event->globalPos());
}

// The dialog is not modal and deletes itself when closed. A chosen file sets the next dialog's
// folder and file, and the log is cleared, so it shows only this file's lines.
void TMainform::ReadClick() {
    sounds_.play("soundOpen");
    auto* dialog =
        new QFileDialog(this, QString(), dialogFolder_,
                        QStringLiteral("MIDI files (*.mid *.midi *.kar);;All files (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(QStringLiteral("mid"));
    if (!dialogFileName_.isEmpty())
        dialog->selectFile(dialogFileName_);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        dialogFolder_ = QFileInfo(file).absolutePath();
        dialogFileName_ = file;
        peers_.log->ClearLog();
        LoadByName(file);
    });
    dialog->open();
}

// Returns 0 on success and -1 after a read error has been shown. Only MidiReadError is caught
// here; other errors reach the application's handler.
int TMainform::LoadByName(const QString& path) {
    try {
        player_->LoadByName(path.toStdString());
    } catch (const MidiReadError& e) {
        updateActions();
        showMessage(this, aboutFile(path, QString::fromStdString(e.what())));
        return -1;
    }
    showLoadedSong();
    return 0;
}

void TMainform::showLoadedSong() {
    showSongName();
    emit songChanged();
    updateActions();
}

// The song's title is shown, or its file name when the title is empty. The label is shortened to
// fit kSongNameWidest less its margins, then centred on kSongNameCentre.
void TMainform::showSongName() {
    QString name = QString::fromStdString(player_->Song().title());
    if (name.isEmpty())
        name = QFileInfo(QString::fromStdString(player_->Song().path)).fileName();
    SongName->setToolTip(name);
    SongName->setText(name);
    SongName->adjustSize();
    if (SongName->width() > kSongNameWidest) {
        // A long title is shortened rather than run off the box; the tooltip has it whole.
        const int margins =
            SongName->contentsMargins().left() + SongName->contentsMargins().right();
        SongName->setText(
            SongName->fontMetrics().elidedText(name, Qt::ElideRight, kSongNameWidest - margins));
        SongName->adjustSize();
    }
    SongName->move(kSongNameCentre - SongName->width() / 2, kSongNameTop);
    SongName->show();
}

// The device is guarded by a QPointer because it may be gone by the time the message is closed. A
// press of Play goes through the jukebox's host, while a play the jukebox asks for goes straight
// to the player.
void TMainform::PlayClick(bool fromJukebox) {
    // While the remembered output still opens, the player waits for it.
    if (!peers_.device->isOpen() && !peers_.device->isOpening()) {
        showMessage(this, QString::fromLatin1(kNoOutputMessage),
                    [device = QPointer(peers_.device)] {
                        if (device)
                            device->offer();
                    });
        return;
    }
    if (!fromJukebox && peers_.jukebox != nullptr) {
        peers_.jukebox->host().playPressed();
    } else {
        player_->PlayClick(peers_.option->playOptions(), fromJukebox);
    }
    updateActions();
}

// With a jukebox, Stop also ends the queue's wait for its next song.
void TMainform::StopClick() {
    if (peers_.jukebox != nullptr) {
        peers_.jukebox->host().stopPressed();
    } else {
        player_->StopClick();
    }
    updateActions();
}

// Play is triggered only after a successful load.
void TMainform::loadAndPlay(const QString& path) {
    if (LoadByName(path) == 0)
        ActionPlay->trigger();
}

void TMainform::WindClick() {
    player_->WindClick();
}

// At each tick the player advances with the current options.
void TMainform::Timer1Timer() {
    player_->Timer1Timer(peers_.option->playOptions());
    emit stateChanged();  // the spring has moved the tempo on
}

void TMainform::dragEnterEvent(QDragEnterEvent* event) {
    acceptFileDrag(event);
}

void TMainform::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    FilesDropped(droppedPaths(event->mimeData()));
}

// The jukebox is shown only when the last dropped path brought entries, because addPaths returns
// that path's count.
void TMainform::FilesDropped(const QStringList& paths) {
    if (peers_.jukebox->addPaths(paths) > 0) {
        peers_.jukebox->show();
        peers_.jukebox->raise();
    }
}

// Goes through closeEvent, which hands the end to end_ when it is set.
void TMainform::EndButtonClick() {
    close();
}

// The steady clock's millisecond count, cut to 32 bits, is passed to the option sound.
void TMainform::Option1Click() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    sounds_.playOptionSound(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    peers_.option->setWindowModality(Qt::ApplicationModal);
    peers_.option->show();
}

// Writes "test.mid" into the settings folder with the current arrangement.
void TMainform::Image2Click() {
    exportMusicBox(*this, *player_, peers_.option->playOptions().arrangement,
                   QString::fromStdString((settings_.settingsDir() / "test.mid").string()), false);
}

}  // namespace qz::gui
