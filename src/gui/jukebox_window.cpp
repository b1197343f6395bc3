// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/jukebox_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/jukebox_queue_model.h"
#include "gui/main_window.h"
#include "gui/messages.h"

namespace qz::gui {

namespace {

// The panel's designed width. placePanel starts its widest edge at kPanelWidth - kPanelMargin, 80
// pixels, so the panel never comes out narrower than 88 pixels, however small the controls' texts
// are.
constexpr int kPanelWidth = 88;
constexpr int kPanelMargin = 8;  // the panel's controls stand this far from its left edge

/// The room a control's text needs inside its frame, in the font it has.
QSize textNeeds(const QAbstractButton* button) {
    // Width is the text's advance plus a frame and one space on each side, and height is one line
    // plus a frame above and below. For example, a 40-pixel text with a 2-pixel frame and a
    // 4-pixel space needs 40 + 2 * (2 + 4) = 52 pixels.
    const QFontMetrics metrics(button->font());
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const int padding = metrics.horizontalAdvance(QLatin1Char(' '));
    return {metrics.horizontalAdvance(button->text()) + 2 * (frame + padding),
            metrics.height() + 2 * frame};
}

}  // namespace

// host_ takes loop_, which is declared before it, so the loop exists when the host is built. On an
// error the main window's actions are updated before the message shows, so Play and Stop already
// reflect the failure behind the message.
TJBox::TJBox(TMainform& mainform, const SettingsPlace& settings, MillisecondClock clock,
             std::function<PlayOptions()> options, QWidget* parent)
    : QWidget(parent, Qt::Window),
      mainform_(mainform),
      settings_(settings),
      clock_(std::move(clock)),
      host_(mainform.player(), loop_, std::move(options),
            [this](const std::string& path, const std::string& message) {
                mainform_.updateActions();
                // On the jukebox when it shows: Start, Skip and a queue's advance come from it.
                showMessage(
                    isVisible() ? static_cast<QWidget*>(this) : &mainform_,
                    aboutFile(QString::fromStdString(path), QString::fromStdString(message)));
            }) {
    setWindowTitle(QStringLiteral("JukeBox"));
    setGeometry(273, 130, 566, 362);
    // The host reports back through these two callbacks: a loaded song shows its name on the music
    // box, and a changed queue reloads the list.
    host_.setSongLoaded([this] { mainform_.showLoadedSong(); });
    host_.setChanged([this] { queueChanged(); });
    // Order matters here. The controls' buttons and menu take the actions, so createActions runs
    // first. updateActions needs the status bar and the model, so it comes last.
    createActions();
    createControls();
    LoadSettings();
    updateActions();
}

TJBox::~TJBox() = default;

void TJBox::createActions() {
    // Every action is owned by the window. Each handler that edits the queue ends with
    // queueChanged, which reloads the list and copies the queue's selection back into it.
    auto action = [this](const QString& text, auto handler) {
        auto* a = new QAction(text, this);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    ActionAdd = action(QStringLiteral("Add"), &TJBox::ActionAddExecute);
    ActionRemove = action(QStringLiteral("Remove"), [this] {
        jukebox().queue().removeSelected();
        queueChanged();
    });
    ActionRemove->setShortcut(QKeySequence::Delete);
    ActionUp = action(QStringLiteral("Up"), [this] {
        jukebox().queue().moveFocusedUp();
        queueChanged();
    });
    ActionDown = action(QStringLiteral("Down"), [this] {
        jukebox().queue().moveFocusedDown();
        queueChanged();
    });
    // On the action, not on its button: a button shows its action's icon anew at every change.
    ActionUp->setIcon(QIcon(QStringLiteral(":/jukebox/arrow-up.svg")));
    ActionDown->setIcon(QIcon(QStringLiteral(":/jukebox/arrow-down.svg")));
    ActionShuffle = action(QStringLiteral("Shuffle"), [this] {
        jukebox().queue().shuffle(clock_);
        queueChanged();
    });
    ActionLoad = action(QStringLiteral("Load List"), &TJBox::ActionLoadExecute);
    ActionSave = action(QStringLiteral("Save List"), &TJBox::ButtonSaveClick);
    ActionPlayJuke = action(QStringLiteral("Juke Box"), [this] {
        jukebox().ActionPlayJukeExecute();
        queueChanged();
    });
    ActionSkip = action(QStringLiteral("Skip"), [this] {
        jukebox().ActionSkipExecute();
        queueChanged();
    });
    Sort1 = action(QStringLiteral("Sort"), [this] {
        jukebox().queue().sort();
        queueChanged();
    });
    // Added to the window so that Delete works while the list has the focus. The other actions are
    // reached only through their buttons and the menu.
    addAction(ActionRemove);
}

// The button triggers the action, and the action's enabledChanged keeps the button in step.
// enabledChanged fires only on a change, so the current state is copied once here.
QPushButton* TJBox::panelButton(QAction* action, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, panel_);
    button->setGeometry(geometry);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    button->setEnabled(action->isEnabled());
    return button;
}

void TJBox::createControls() {
    // jukebox() reads host_, which the constructor's initialiser list has already built.
    model = new QueueModel(jukebox(), this);
    ListBox1 = new QListView(this);
    ListBox1->setModel(model);
    ListBox1->setItemDelegate(new QueueItemDelegate(ListBox1));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setUniformItemSizes(true);  // a queue of thousands shows at once
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(Sort1);
    connect(ListBox1, &QListView::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at)); });
    // Both a changed selection and a changed current row are copied into the queue.
    // showSelectionInList sets syncingSelection_, so its own changes are not copied back.
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TJBox::takeSelectionFromList);
    connect(ListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TJBox::takeSelectionFromList);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);

    panel_ = new QWidget(this);
    // These are designed places. placePanel later moves the controls down and enlarges them where
    // their texts need more room.
    ButtonAdd = panelButton(ActionAdd, QStringLiteral("Add"), {8, 16, 75, 25});
    ButtonRemove = panelButton(ActionRemove, QStringLiteral("Remove"), {8, 48, 75, 25});
    auto arrow = [this](QAction* action, QRect geometry) {
        auto* button = new QToolButton(panel_);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The icon is 4 pixels smaller than its button in each direction: a 23x22 button gets a
        // 19x18 icon.
        button->setIconSize(geometry.size() - QSize(4, 4));
        button->setGeometry(geometry);
        button->setAccessibleName(action->text());
        return button;
    };
    SpeedButton1 = arrow(ActionDown, {16, 80, 23, 22});
    SpeedButton2 = arrow(ActionUp, {48, 80, 23, 22});
    Shuffle = panelButton(ActionShuffle, QStringLiteral("Shuffle"), {8, 112, 75, 25});
    ButtonLoad = panelButton(ActionLoad, QStringLiteral("Load List"), {8, 144, 75, 17});
    ButtonSave = panelButton(ActionSave, QStringLiteral("Save List"), {8, 161, 75, 17});
    // Save List and Skip stand a pixel lower than the design had them, which let each cover
    // the lowest line of the button above.
    PlayJuke = panelButton(ActionPlayJuke, QStringLiteral("Start"), {8, 192, 75, 25});
    ButtonSkip = panelButton(ActionSkip, QStringLiteral("Skip"), {8, 218, 75, 25});
    ButtonClose = new QPushButton(QStringLiteral("Close"), panel_);
    ButtonClose->setGeometry(8, 272, 75, 25);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    // Load List and Save List are 17 pixels tall and get a 10-pixel font. This must happen before
    // placePanel, because textNeeds measures in the button's own font.
    for (QPushButton* small : {ButtonLoad, ButtonSave}) {
        QFont font = small->font();
        font.setPixelSize(10);
        small->setFont(font);
    }
    placePanel();

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(ListBox1);
    left->addWidget(StatusBar1);
    // The list sits above the status bar on the left, and the fixed-width panel stands on the
    // right with no gaps.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(left);
    layout->addWidget(panel_);
}

// Each row is moved down by the sum of the growth of the rows above it. Push buttons grow to their
// text's needs, and tool buttons keep their size. For example, if Add needs 29 pixels instead of
// 25, every later row moves 4 down. With the designed 75-pixel buttons at x 8, widest becomes 83
// and the panel 91.
void TJBox::placePanel() {
    // The controls in their designed order, top to bottom; the arrows share a row.
    const std::vector<std::vector<QAbstractButton*>> rows = {
        {ButtonAdd}, {ButtonRemove}, {SpeedButton1, SpeedButton2},
        {Shuffle},   {ButtonLoad},   {ButtonSave},
        {PlayJuke},  {ButtonSkip},   {ButtonClose}};
    int shift = 0;  // how far the rows so far have pushed the next one down
    int widest = kPanelWidth - kPanelMargin;
    for (const auto& row : rows) {
        int grown = 0;
        for (QAbstractButton* button : row) {
            QRect place = button->geometry().translated(0, shift);
            if (qobject_cast<QPushButton*>(button) != nullptr) {
                const QSize needs = textNeeds(button);
                place.setWidth(std::max(place.width(), needs.width()));
                place.setHeight(std::max(place.height(), needs.height()));
                grown = std::max(grown, place.height() - button->height());
            }
            button->setGeometry(place);
            widest = std::max(widest, place.right() + 1);
        }
        shift += grown;
    }
    panel_->setFixedWidth(widest + kPanelMargin);
}

// Add, Save List and Sort are not enabled or disabled here. The play mark is refreshed together
// with the status line, and stateChanged lets others follow.
void TJBox::updateActions() {
    const JukeboxActions allowed = jukebox().enabledActions();
    ActionRemove->setEnabled(allowed.remove);
    ActionUp->setEnabled(allowed.up);
    ActionDown->setEnabled(allowed.down);
    ActionShuffle->setEnabled(allowed.shuffle);
    ActionLoad->setEnabled(allowed.loadList);
    ActionPlayJuke->setEnabled(allowed.start);
    ActionSkip->setEnabled(allowed.skip);
    StatusBar1->showMessage(QString::fromStdString(jukebox().statusText()));
    showPlayingEntry();
    emit stateChanged();
}

// marked is the head's path while the head plays, otherwise empty. The model is told, and the list
// scrolled, only when that path changes.
void TJBox::showPlayingEntry() {
    const Jukebox& box = jukebox();
    const std::string marked = box.headPlays() ? box.queue().entry(0) : std::string();
    if (marked == markedSong_)
        return;
    markedSong_ = marked;
    model->headChanged();
    if (!marked.empty())
        ListBox1->scrollTo(model->index(0), QAbstractItemView::EnsureVisible);
}

// A model reset drops the list's selection, so the queue's selection is shown again afterwards.
// The main window's updateActions calls this window's updateActions in turn.
void TJBox::queueChanged() {
    model->reset();
    showSelectionInList();
    // The music box's Stop and Play follow the jukebox too; its update runs this window's.
    mainform_.updateActions();
}

// The queue's selection is rebuilt from scratch, and the focus becomes the list's current row,
// which is -1 when there is none.
void TJBox::takeSelectionFromList() {
    if (syncingSelection_)
        return;
    JukeboxQueue& queue = jukebox().queue();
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
    const JukeboxQueue& queue = jukebox().queue();
    // Runs of selected entries become one range each, so a large selection is shown at once.
    const std::vector<std::size_t> selected = queue.selectedIndices();
    // Each run of consecutive indices becomes one range: selected 2, 3, 4 and 7 give the ranges
    // 2–4 and 7–7.
    for (std::size_t i = 0; i < selected.size();) {
        std::size_t last = i;
        while (last + 1 < selected.size() && selected[last + 1] == selected[last] + 1) ++last;
        selection.select(model->index(static_cast<int>(selected[i])),
                         model->index(static_cast<int>(selected[last])));
        i = last + 1;
    }
    QItemSelectionModel* selectionModel = ListBox1->selectionModel();
    // ClearAndSelect replaces whatever the list had. NoUpdate moves the current row without
    // touching that selection.
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    selectionModel->setCurrentIndex(model->index(queue.focused()), QItemSelectionModel::NoUpdate);
    syncingSelection_ = false;
}

void TJBox::showEvent(QShowEvent* event) {
    // Drops are accepted only once the window has been shown.
    setAcceptDrops(true);
    QWidget::showEvent(event);
}

void TJBox::closeEvent(QCloseEvent* event) {
    // "juke.prf" is written at every close, not only when the program ends.
    SaveSettings();
    QWidget::closeEvent(event);
}

}  // namespace qz::gui
