#include "gui/jukebox_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "app/settings_file.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "gui/window_settings.h"
#include "jukebox/folder_scan.h"
#include "jukebox/list_file.h"
#include "song/atomic_file.h"

namespace qz::gui {

namespace {

constexpr const char* kSettingsName = "juke.prf";
constexpr int kPanelWidth = 88;

QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

std::vector<std::string> toStd(const QStringList& paths) {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) result.push_back(p.toStdString());
    return result;
}

}  // namespace

int QueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(queue_.count());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return QString::fromStdString(queue_.entry(static_cast<std::size_t>(index.row())));
}

void QueueModel::reset() {
    beginResetModel();
    endResetModel();
}

TJBox::TJBox(TMainform& mainform, const SettingsPlace& settings, MillisecondClock clock,
             QWidget* parent)
    : QWidget(parent, Qt::Window),
      mainform_(mainform),
      settings_(settings),
      clock_(std::move(clock)) {
    setWindowTitle(QStringLiteral("JukeBox"));
    setGeometry(273, 130, 566, 362);
    Timer1.setSingleShot(true);
    Timer1.setInterval(static_cast<int>(Jukebox::kStartDelay.count()));
    connect(&Timer1, &QTimer::timeout, this, [this] { jukebox_.Timer1Timer(); });
    createActions();
    createControls();
    LoadSettings();
    updateActions();
}

void TJBox::createActions() {
    auto action = [this](const QString& text, auto handler) {
        auto* a = new QAction(text, this);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    ActionAdd = action(QStringLiteral("Add"), &TJBox::ActionAddExecute);
    ActionRemove = action(QStringLiteral("Remove"), [this] {
        jukebox_.queue().removeSelected();
        queueChanged();
    });
    ActionRemove->setShortcut(QKeySequence::Delete);
    ActionUp = action(QStringLiteral("Up"), [this] {
        jukebox_.queue().moveFocusedUp();
        queueChanged();
    });
    ActionDown = action(QStringLiteral("Down"), [this] {
        jukebox_.queue().moveFocusedDown();
        queueChanged();
    });
    ActionShuffle = action(QStringLiteral("Shuffle"), [this] {
        jukebox_.queue().shuffle(clock_);
        queueChanged();
    });
    ActionLoad = action(QStringLiteral("Load List"), &TJBox::ActionLoadExecute);
    ActionSave = action(QStringLiteral("Save List"), &TJBox::ButtonSaveClick);
    ActionPlayJuke = action(QStringLiteral("Juke Box"), [this] {
        jukebox_.ActionPlayJukeExecute();
        queueChanged();
    });
    ActionSkip = action(QStringLiteral("Skip"), [this] {
        jukebox_.ActionSkipExecute();
        queueChanged();
    });
    Sort1 = action(QStringLiteral("Sort"), [this] {
        jukebox_.queue().sort();
        queueChanged();
    });
    addAction(ActionRemove);
}

QPushButton* TJBox::panelButton(QAction* action, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, panel_);
    button->setGeometry(geometry);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    button->setEnabled(action->isEnabled());
    return button;
}

void TJBox::createControls() {
    model = new QueueModel(jukebox_.queue(), this);
    ListBox1 = new QListView(this);
    ListBox1->setModel(model);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setUniformItemSizes(true);  // a queue of thousands shows at once
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(Sort1);
    connect(ListBox1, &QListView::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at)); });
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TJBox::takeSelectionFromList);
    connect(ListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TJBox::takeSelectionFromList);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);

    panel_ = new QWidget(this);
    panel_->setFixedWidth(kPanelWidth);
    ButtonAdd = panelButton(ActionAdd, QStringLiteral("Add"), {8, 16, 75, 25});
    ButtonRemove = panelButton(ActionRemove, QStringLiteral("Remove"), {8, 48, 75, 25});
    auto arrow = [this](QAction* action, const char* picture, QRect geometry) {
        auto* button = new QToolButton(panel_);
        button->setDefaultAction(action);
        button->setIcon(QIcon(QStringLiteral(":/jukebox/%1.svg").arg(QLatin1String(picture))));
        button->setIconSize(geometry.size() - QSize(4, 4));
        button->setGeometry(geometry);
        button->setToolTip(action->text());
        button->setAccessibleName(action->text());
        return button;
    };
    SpeedButton1 = arrow(ActionDown, "arrow-down", {16, 80, 23, 22});
    SpeedButton2 = arrow(ActionUp, "arrow-up", {48, 80, 23, 22});
    Shuffle = panelButton(ActionShuffle, QStringLiteral("Shuffle"), {8, 112, 75, 25});
    ButtonLoad = panelButton(ActionLoad, QStringLiteral("Load List"), {8, 144, 75, 17});
    ButtonSave = panelButton(ActionSave, QStringLiteral("Save List"), {8, 160, 75, 17});
    PlayJuke = panelButton(ActionPlayJuke, QStringLiteral("Start"), {8, 192, 75, 25});
    ButtonSkip = panelButton(ActionSkip, QStringLiteral("Skip"), {8, 216, 75, 25});
    ButtonClose = new QPushButton(QStringLiteral("Close"), panel_);
    ButtonClose->setGeometry(8, 272, 75, 25);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* small : {ButtonLoad, ButtonSave}) {
        QFont font = small->font();
        font.setPixelSize(10);
        small->setFont(font);
    }

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(ListBox1);
    left->addWidget(StatusBar1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(left);
    layout->addWidget(panel_);
}

void TJBox::updateActions() {
    const JukeboxActions allowed = jukebox_.enabledActions();
    ActionRemove->setEnabled(allowed.remove);
    ActionUp->setEnabled(allowed.up);
    ActionDown->setEnabled(allowed.down);
    ActionShuffle->setEnabled(allowed.shuffle);
    ActionLoad->setEnabled(allowed.loadList);
    ActionPlayJuke->setEnabled(allowed.start);
    ActionSkip->setEnabled(allowed.skip);
    StatusBar1->showMessage(QString::fromStdString(jukebox_.statusText()));
    emit stateChanged();
}

void TJBox::queueChanged() {
    model->reset();
    showSelectionInList();
    updateActions();
}

void TJBox::takeSelectionFromList() {
    if (syncingSelection_)
        return;
    JukeboxQueue& queue = jukebox_.queue();
    for (std::size_t i = 0; i < queue.count(); ++i) queue.setSelected(i, false);
    for (const QModelIndex& index : ListBox1->selectionModel()->selectedRows()) {
        queue.setSelected(static_cast<std::size_t>(index.row()), true);
    }
    queue.setFocused(ListBox1->selectionModel()->currentIndex().row());
    updateActions();
}

void TJBox::showSelectionInList() {
    syncingSelection_ = true;
    QItemSelection selection;
    const JukeboxQueue& queue = jukebox_.queue();
    // Runs of selected entries become one range each, so a large selection is shown at once.
    const std::vector<std::size_t> selected = queue.selectedIndices();
    for (std::size_t i = 0; i < selected.size();) {
        std::size_t last = i;
        while (last + 1 < selected.size() && selected[last + 1] == selected[last] + 1) ++last;
        selection.select(model->index(static_cast<int>(selected[i])),
                         model->index(static_cast<int>(selected[last])));
        i = last + 1;
    }
    QItemSelectionModel* selectionModel = ListBox1->selectionModel();
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    selectionModel->setCurrentIndex(model->index(queue.focused()), QItemSelectionModel::NoUpdate);
    syncingSelection_ = false;
}

void TJBox::SongEnded() {
    jukebox_.SongEnded();
    queueChanged();
}

int TJBox::addPaths(const QStringList& paths) {
    const int count = addDroppedPaths(toStd(paths), jukebox_.queue());
    queueChanged();
    return count;
}

void TJBox::queueAndStart(const QStringList& items) {
    for (const QString& item : items) {
        std::error_code ignored;
        if (!std::filesystem::is_directory(item.toStdString(), ignored) &&
            isListFilePath(item.toStdString())) {
            try {
                for (std::string& entry : readListFile(item.toStdString()))
                    jukebox_.queue().append(std::move(entry));
            } catch (const ListFileError& e) {
                showMessage(this, withFullStop(QString::fromStdString(e.what())));
            }
        } else {
            addDroppedPaths({item.toStdString()}, jukebox_.queue());
        }
    }
    queueChanged();
    show();
    ActionPlayJuke->trigger();
}

void TJBox::DropFiles(const QStringList& paths) {
    const int count = addPaths(paths);
    StatusBar1->showMessage(QString::fromStdString(dropReport(count)));
}

void TJBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TJBox::dropEvent(QDropEvent* event) {
    DropFiles(localPaths(event->mimeData()));
    event->acceptProposedAction();
}

void TJBox::ActionAddExecute() {
    auto* dialog =
        new QFileDialog(this, QString(), addFolder_, QStringLiteral("MIDI Files (*.mid)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDefaultSuffix(QStringLiteral("mid"));
    if (!addFileName_.isEmpty())
        dialog->selectFile(addFileName_);
    connect(dialog, &QFileDialog::filesSelected, this, &TJBox::addFiles);
    dialog->open();
}

void TJBox::addFiles(const QStringList& files) {
    if (files.isEmpty())
        return;
    addFolder_ = QFileInfo(files.front()).absolutePath();
    addFileName_ = files.front();
    for (const QString& file : files) jukebox_.queue().append(file.toStdString());
    queueChanged();
}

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
        jukebox_.queue().replace(readListFile(path.toStdString()));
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
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("qzl"));
    connect(dialog, &QFileDialog::fileSelected, this, &TJBox::saveList);
    dialog->open();
}

void TJBox::saveList(const QString& path) {
    try {
        writeListFile(path.toStdString(), jukebox_.queue().texts());
    } catch (const FileWriteError& e) {
        showMessage(this, withFullStop(QString::fromStdString(e.what())));
    }
}

void TJBox::showEvent(QShowEvent* event) {
    setAcceptDrops(true);
    QWidget::showEvent(event);
}

void TJBox::closeEvent(QCloseEvent* event) {
    SaveSettings();
    QWidget::closeEvent(event);
}

int TJBox::LoadByName(const std::string& path) {
    return mainform_.LoadByName(QString::fromStdString(path));
}

void TJBox::PlayFromJukebox() {
    mainform_.PlayClick(true);
}

void TJBox::StopClick() {
    mainform_.StopClick();
}

bool TJBox::isPlaying() const {
    return mainform_.player().isPlaying();
}

std::string TJBox::songPath() const {
    return mainform_.player().Song().path;
}

std::string TJBox::songTitle() const {
    return mainform_.player().Song().title();
}

void TJBox::armStartTimer() {
    Timer1.start();
}

void TJBox::LoadSettings() {
    settingsFile_ =
        new WindowSettings(*this, settings_, kSettingsName, kIllegalVersionMessage,
                           RestoredGeometry::PlaceAndSize, [this] {
                               return std::vector{settingsText(addFolder_.toStdString()),
                                                  settingsText(addFileName_.toStdString())};
                           });
    settingsFile_->read([this](const SettingsLines& lines) {
        addFolder_ = QString::fromStdString(lines.text(5));
        addFileName_ = QString::fromStdString(lines.text(6));
    });
}

void TJBox::SaveSettings() {
    settingsFile_->writeAndTell();
}

}  // namespace qz::gui
