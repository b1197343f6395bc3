#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include <chrono>

#include "app/settings_file.h"
#include "gui/about_window.h"
#include "gui/device_window.h"
#include "gui/dropped_paths.h"
#include "gui/image_button.h"
#include "gui/jukebox_window.h"
#include "gui/log_window.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"
#include "gui/sounds.h"
#include "gui/svg_picture.h"
#include "song/atomic_file.h"
#include "song/read_error.h"

namespace qz::gui {

namespace {

constexpr const char* kSettingsName = "qzplr.prf";
const QColor kSongLabelColour(255, 255, 204);
constexpr int kSongNameWidest = 2 * TMainform::kSongNameCentre;

}  // namespace

void TMainform::SpringTimer::setEnabled(bool enabled) {
    if (enabled == timer_.isActive())
        return;
    enabled ? timer_.start() : timer_.stop();
}

TMainform::TMainform(Sequencer& sequencer, const SettingsPlace& settings, Sounds& sounds,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), settings_(settings), sounds_(sounds) {
    setWindowTitle(QStringLiteral("Qazmir"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/qazmir.svg")));
    setFixedSize(kWidth, kHeight);
    setAcceptDrops(true);
    player_ = std::make_unique<MusicBoxPlayer>(sequencer, loop_, springTimer_, sounds_);
    player_->setStateChanged([this] { updateActions(); });
    connect(&Timer1, &QTimer::timeout, this, &TMainform::Timer1Timer);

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
    SongName->hide();

    // The test export of the arrangement; no user reaches it, the menu's export does the same.
    Button1 = new QPushButton(this);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TMainform::Image2Click);
    updateActions();
}

TMainform::~TMainform() = default;

void TMainform::setPeers(const MainformPeers& peers) {
    peers_ = peers;
    if (peers_.log != nullptr)
        player_->setLog(&peers_.log->log());
}

void TMainform::createActions() {
    Load = new QAction(QStringLiteral("Load"), this);
    Load->setShortcut(QKeySequence::Open);
    connect(Load, &QAction::triggered, this, &TMainform::ReadClick);
    Rewind = new QAction(QStringLiteral("Rewind"), this);
    connect(Rewind, &QAction::triggered, this, &TMainform::WindClick);
    ActionPlay = new QAction(QStringLiteral("Play"), this);
    connect(ActionPlay, &QAction::triggered, this, [this] { PlayClick(false); });
    ActionStop = new QAction(QStringLiteral("Stop"), this);
    connect(ActionStop, &QAction::triggered, this, &TMainform::StopClick);
    End = new QAction(QStringLiteral("End"), this);
    End->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(End, &QAction::triggered, this, &TMainform::EndButtonClick);
    PlayOrStop = new QAction(QStringLiteral("Play or Stop"), this);
    PlayOrStop->setShortcut(Qt::Key_Space);
    connect(PlayOrStop, &QAction::triggered, this, [this] {
        if (ActionPlay->isEnabled()) {
            ActionPlay->trigger();
        } else if (ActionStop->isEnabled()) {
            ActionStop->trigger();
        }
    });
    addActions({Load, End, PlayOrStop});
}

void TMainform::createButtons() {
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
    PopupMenu1->addSeparator();
    ExportMusicBox1 = PopupMenu1->addAction(QStringLiteral("Export Music Box..."), this,
                                            &TMainform::ExportMusicBoxClick);
}

void TMainform::updateActions() {
    const bool playing = player_->isPlaying();
    Load->setEnabled(!playing);
    ActionPlay->setEnabled(player_->SongLoaded() && !playing);
    ActionStop->setEnabled(peers_.jukebox != nullptr ? peers_.jukebox->host().canStop() : playing);
    // Exporting arranges the song afresh, which must not happen under a playing list.
    ExportMusicBox1->setEnabled(player_->SongLoaded() && !playing);
    if (peers_.jukebox != nullptr)
        peers_.jukebox->updateActions();
    emit stateChanged();
}

void TMainform::showEvent(QShowEvent* event) {
    if (!shownBefore_) {
        shownBefore_ = true;
        FormShow();
    }
    QWidget::showEvent(event);
}

void TMainform::FormShow() {
    readSettings();
    for (ImageButton* button : {Openmidibutton, PlayButton, RwindButton, StopButton, EndButton})
        button->setText({});
    updateActions();
}

void TMainform::readSettings() {
    qz::readSettings(
        settings_, kSettingsName, kIllegalVersionMessage,
        [this](const SettingsLines& lines) {
            const int top = lines.number(1);
            const int left = lines.number(2);
            move(left, top);
            dialogFolder_ = QString::fromStdString(lines.text(5));
            dialogFileName_ = QString::fromStdString(lines.text(6));
        },
        // A damaged file keeps what came before the bad line; the program starts in any case and
        // writes a sound file when it closes.
        [this](const std::string& message) { showMessage(this, QString::fromStdString(message)); });
}

void TMainform::writeSettings() {
    std::vector<std::string> lines = settingsHeader({y(), x(), width(), height()});
    lines.push_back(settingsText(dialogFolder_.toStdString()));
    lines.push_back(settingsText(dialogFileName_.toStdString()));
    try {
        settings_.write(kSettingsName, lines);
    } catch (const FileWriteError& e) {
        qWarning("qazmir: %s", e.what());
    }
}

void TMainform::closeEvent(QCloseEvent* event) {
    // The music stops now; the song and the play list go with the window, after the program's
    // event loop has ended, so nothing that is still on its way can start them again.
    StopClick();
    writeSettings();
    QWidget::closeEvent(event);
    event->accept();
    // Closing the music box ends the program, whatever other windows are open.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainform::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (skin_.isNull() || skin_.devicePixelRatio() != ratio) {
        skin_ = renderSvg(QStringLiteral(":/skin/main.svg"), size(), ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, skin_);
}

void TMainform::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The compositor moves the window where it can (Wayland, window managers that offer it);
    // elsewhere the skin is dragged by hand.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove())
        return;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TMainform::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *dragOffset_);
}

void TMainform::mouseReleaseEvent(QMouseEvent*) {
    dragOffset_.reset();
}

void TMainform::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu1->popup(event->globalPos());
}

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

int TMainform::LoadByName(const QString& path) {
    try {
        player_->LoadByName(path.toStdString());
    } catch (const MidiReadError& e) {
        updateActions();
        showMessage(this, withFullStop(QString::fromStdString(e.what())));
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

void TMainform::PlayClick(bool fromJukebox) {
    if (!fromJukebox && peers_.jukebox != nullptr) {
        peers_.jukebox->host().playPressed();
    } else {
        player_->PlayClick(peers_.option->playOptions(), fromJukebox);
    }
    updateActions();
}

void TMainform::StopClick() {
    if (peers_.jukebox != nullptr) {
        peers_.jukebox->host().stopPressed();
    } else {
        player_->StopClick();
    }
    updateActions();
}

void TMainform::loadAndPlay(const QString& path) {
    if (LoadByName(path) == 0)
        ActionPlay->trigger();
}

void TMainform::WindClick() {
    player_->WindClick();
}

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

void TMainform::FilesDropped(const QStringList& paths) {
    if (peers_.jukebox->addPaths(paths) > 0) {
        peers_.jukebox->show();
        peers_.jukebox->raise();
    }
}

void TMainform::EndButtonClick() {
    close();
}

void TMainform::Option1Click() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    sounds_.playOptionSound(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    peers_.option->setWindowModality(Qt::ApplicationModal);
    peers_.option->show();
}

void TMainform::exportMusicBox(const QString& path, bool withTempo) {
    try {
        writeFileAtomically(
            path.toStdString(),
            player_->exportMusicBox(peers_.option->playOptions().arrangement, withTempo));
    } catch (const std::runtime_error& e) {
        showMessage(this, withFullStop(QString::fromStdString(e.what())));
    }
}

void TMainform::ExportMusicBoxClick() {
    const QFileInfo song(QString::fromStdString(player_->Song().path));
    auto* dialog = new QFileDialog(
        this, QStringLiteral("Export Music Box"),
        song.dir().filePath(song.completeBaseName() + QStringLiteral(" (music box).mid")),
        QStringLiteral("MIDI File (*.mid)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("mid"));
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { exportMusicBox(file, true); });
    dialog->open();
}

void TMainform::Image2Click() {
    exportMusicBox(QString::fromStdString((settings_.settingsDir() / "test.mid").string()), false);
}

}  // namespace qz::gui
