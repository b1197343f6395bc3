// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/tracks_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/music_box_player.h"
#include "arrange/track_roles.h"
#include "gui/main_window.h"
#include "gui/option_dialog.h"
#include "strip/mechanism.h"
#include "vocab/midi_names.h"

namespace qz::gui {

namespace {

// A heading's index is its grid column, which `refresh` also uses: "Plays as" is column 6
// (`kRoleColumn`), "Mute" 7 and "Solo" 8.
const char* const kHeadings[] = {"Track", "Instrument", "Notes", "Range", "Over the song",
                                 "Found", "Plays as",   "Mute",  "Solo"};
constexpr int kRoleColumn = 6;
// The choices after "Automatic", in the order of the combo box.
constexpr ChosenRole kChoices[] = {ChosenRole::Melody, ChosenRole::Bass, ChosenRole::Busiest,
                                   ChosenRole::Other, ChosenRole::Off};
// Same order as `kChoices`: combo box index i above 0 stands for `kChoices[i - 1]`, so index 2 is
// Bass.
const char* const kChoiceNames[] = {"Melody", "Bass", "Busiest", "Other", "Off"};

// `Other`, and any value matching none of the cases, both end at the final return and show as
// "Other".
QString roleName(std::int32_t role) {
    switch (static_cast<TrackRole>(role)) {
        case TrackRole::Bass:
            return QStringLiteral("Bass");
        case TrackRole::Melody:
            return QStringLiteral("Melody");
        case TrackRole::Busiest:
            return QStringLiteral("Busiest");
        case TrackRole::SmallSong:
            return QStringLiteral("Whole song");
        case TrackRole::Other:
            break;
    }
    return QStringLiteral("Other");
}

/// The track's notes over the song, a dot each, low keys low.
QPixmap miniature(const midiTrack& track, std::int32_t songEnd, int width, int height) {
    // One cream picture per track, and each note-on event puts one dark point on it; other events
    // and null entries leave no mark.
    QPixmap picture(width, height);
    picture.fill(QColor(250, 244, 226));
    QPainter painter(&picture);
    painter.setPen(QColor(60, 60, 70));
    // At least 1, so a song whose last tick is 0 divides by 1 and puts every dot at x = 0.
    const double span = std::max(1, songEnd);
    for (const anyEvent* e : track.events) {
        if (e == nullptr || e->kind() != kNoteOn)
            continue;
        const auto& note = static_cast<const NoteOnEvent&>(*e);
        // For example, width 80, song end 1000 and tick 500 give 500 / 1000 * 79 = 39.5, truncated
        // to 39.
        const int x = static_cast<int>(note.tick / span * (width - 1));
        // Key 127 lands on the top row and key 0 on the bottom one. With height 16, key 60 gives
        // 15 - 900 / 127 = 15 - 7 = 8.
        const int y = height - 1 - note.key * (height - 1) / 127;
        // The clamp keeps notes past the song's end, or keys above 127, on the picture's edge.
        painter.drawPoint(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
    }
    return picture;
}

}  // namespace

// The grid lives on a plain widget inside the scroll area; `refresh` finds that widget again
// through `grid_->parentWidget()`.
TracksWindow::TracksWindow(MusicBoxPlayer& player, TOption& option, QWidget* parent)
    : QWidget(parent, Qt::Window), player_(player), option_(option) {
    setWindowTitle(QStringLiteral("Tracks"));
    auto* rows = new QWidget;
    grid_ = new QGridLayout(rows);
    grid_->setHorizontalSpacing(10);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    automatic_ = new QPushButton(QStringLiteral("&Back to automatic"), this);
    // `filling_` silences the per-widget signals, so the resetting triggers no `chosen` calls
    // until the single one at the end.
    connect(automatic_, &QPushButton::clicked, this, [this] {
        filling_ = true;
        for (QComboBox* c : roles_) c->setCurrentIndex(0);
        for (QCheckBox* c : mutes_) c->setChecked(false);
        for (QCheckBox* c : solos_) c->setChecked(false);
        filling_ = false;
        chosen();
    });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(automatic_);
    auto* all = new QVBoxLayout(this);
    all->addWidget(scroll, 1);
    all->addLayout(bottom);
}

// The rows are built only when the window shows, because `refresh` returns early while it is
// hidden.
void TracksWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Each row widget is removed from the grid and hidden now, then deleted later by the event loop.
// The vectors are emptied so that `chosen` never reads a widget of the old rows.
void TracksWindow::clearRows() {
    // The old rows leave the grid at once, so the new ones take their places alone.
    for (QWidget* w : rowWidgets_) {
        grid_->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    rowWidgets_.clear();
    roles_.clear();
    mutes_.clear();
    solos_.clear();
}

void TracksWindow::refresh() {
    // While an arrangement is made aside the song's tracks belong to it; the rows follow once the
    // window is shown again or another song comes.
    stale_ = player_.isArranging();
    // A hidden window keeps its old rows until `showEvent` calls again. A stale one waits for
    // `refreshIfStale`.
    if (!isVisible() || stale_)
        return;
    clearRows();
    // Without a song the window is left empty, with not even the headings.
    if (!player_.SongLoaded())
        return;
    // Every widget is recorded in `rowWidgets_`, so `clearRows` can take them all away on the next
    // refresh.
    const auto add = [this](QWidget* w, int row, int column) {
        grid_->addWidget(w, row, column);
        // Shown now, not later by the layout, so that the window's size below counts it.
        w->show();
        rowWidgets_.push_back(w);
    };
    for (int c = 0; c < static_cast<int>(std::size(kHeadings)); ++c) {
        auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(kHeadings[c]));
        add(heading, 0, c);
    }
    // Until `filling_` is cleared, setting combo boxes from saved choices causes no `chosen` call
    // and no arrangement.
    filling_ = true;
    midiSong& song = player_.Song();
    const SongRoles& found = player_.classifiedRoles();
    const RoleChoices& choices = option_.roleChoices();
    // One text line sets the miniature's size: 8 lines wide and one line tall, whatever the font
    // scale.
    const int height = fontMetrics().height();
    for (int k = 0; k < song.trackListCount(); ++k) {
        const midiTrack& t = *song.track(k);
        // Row 0 holds the headings, so track k takes row k + 1.
        const int row = k + 1;
        const QString name = QString::fromStdString(t.name);
        add(new QLabel(QStringLiteral("%1 %2").arg(k).arg(name)), row, 0);
        add(new QLabel(t.noteCount > 0 ? QString::fromStdString(ProgramName(t.firstProgram()))
                                       : QString()),
            row, 1);
        add(new QLabel(QString::number(t.noteCount)), row, 2);
        add(new QLabel(t.noteCount > 0
                           ? QString::fromStdString(keyName(t.minKey) + " - " + keyName(t.maxKey))
                           : QString()),
            row, 3);
        auto* notes = new QLabel;
        notes->setPixmap(miniature(t, song.lastTick, height * 8, height));
        add(notes, row, 4);
        // The classified role is used when classification covers track k; otherwise the track's
        // own stored role is used.
        const std::int32_t role = static_cast<std::size_t>(k) < found.classifiedTrackRoles.size()
                                      ? found.classifiedTrackRoles[static_cast<std::size_t>(k)]
                                      : t.role;
        add(new QLabel(roleName(role)), row, 5);

        auto* choice = new QComboBox;
        // Item 0 is "Automatic", naming the role found for the track, so the listener sees what
        // Automatic will do.
        choice->addItem(QStringLiteral("Automatic (%1)").arg(roleName(role)));
        for (const char* c : kChoiceNames) choice->addItem(QString::fromLatin1(c));
        choice->setAccessibleName(QStringLiteral("Track %1 plays as").arg(k));
        // The search runs from the end, so of several choices saved for one track, the last one
        // sets the combo box.
        const auto last = std::find_if(choices.rbegin(), choices.rend(),
                                       [k](const RoleChoice& c) { return c.track == k; });
        if (last != choices.rend()) {
            const auto at = std::find(std::begin(kChoices), std::end(kChoices), last->role);
            choice->setCurrentIndex(static_cast<int>(at - std::begin(kChoices)) + 1);
        }
        // Any change of any row hands all the rows over again through `chosen`.
        connect(choice, &QComboBox::currentIndexChanged, this, [this] { chosen(); });
        add(choice, row, kRoleColumn);
        roles_.push_back(choice);

        auto* mute = new QCheckBox;
        mute->setAccessibleName(QStringLiteral("Mute track %1").arg(k));
        connect(mute, &QCheckBox::toggled, this, [this] { chosen(); });
        add(mute, row, 7);
        mutes_.push_back(mute);
        auto* solo = new QCheckBox;
        solo->setAccessibleName(QStringLiteral("Solo track %1").arg(k));
        connect(solo, &QCheckBox::toggled, this, [this] { chosen(); });
        add(solo, row, 8);
        solos_.push_back(solo);
    }
    filling_ = false;
    // Focus goes to the first track's choice only when this window is active.
    if (!roles_.empty() && isActiveWindow())
        roles_.front()->setFocus();
    // Every text at its width, whatever the scale; as many rows as fit two thirds of the screen.
    QWidget* rows = grid_->parentWidget();
    // The rows widget is sized first, so its size hint includes the rows just added.
    rows->adjustSize();
    auto* scroll = findChild<QScrollArea*>();
    const QSize wanted = rows->sizeHint();
    // The vertical scroll bar's width is added, so a bar that appears does not cover the Solo
    // column.
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    // With no screen, an 800x600 screen is assumed.
    const QSize room = screen() != nullptr ? screen()->availableGeometry().size() : QSize(800, 600);
    // For example, rows wanting 700x900 on a 1920x1080 screen get min(700 + bar, 1728) by min(900,
    // 720) = 720, plus twice the frame each way.
    scroll->setMinimumSize(
        std::min(wanted.width() + bar, room.width() * 9 / 10) + 2 * scroll->frameWidth(),
        std::min(wanted.height(), room.height() * 2 / 3) + 2 * scroll->frameWidth());
    adjustSize();
}

// A refresh that waited for an arrangement is made now. Then, when shown, stopped and not
// arranging, the view is arranged again.
void TracksWindow::refreshIfStale() {
    if (stale_)
        refresh();
    // Arranges only what differs from the last arrangement: nothing, mostly.
    if (isVisible() && !player_.isPlaying() && !player_.isArranging())
        player_.arrangeForView(option_.playOptions());
}

// `chosen` builds the whole `RoleChoices` from the rows and replaces what the option dialog held.
void TracksWindow::chosen() {
    if (filling_)
        return;
    RoleChoices choices;
    // When any solo box is checked, mutes and combo boxes are ignored: solo tracks play as Melody
    // and every other track is Off.
    const bool anySolo = std::any_of(solos_.begin(), solos_.end(),
                                     [](const QCheckBox* c) { return c->isChecked(); });
    for (std::size_t k = 0; k < roles_.size(); ++k) {
        const auto track = static_cast<std::int32_t>(k);
        if (anySolo) {
            // A solo plays that track alone, as the tune.
            choices.push_back(
                {track, solos_[k]->isChecked() ? ChosenRole::Melody : ChosenRole::Off});
        } else if (mutes_[k]->isChecked()) {
            // A mute box makes the track Off, whatever its combo box says.
            choices.push_back({track, ChosenRole::Off});
        } else if (const int at = roles_[k]->currentIndex(); at > 0) {
            choices.push_back({track, kChoices[at - 1]});
        }
    }
    option_.setRoleChoices(std::move(choices));
    // Stopped, the song is arranged anew aside at once (the strip view shows it); playing, the
    // next Play takes it. The song's memory hears of it as of any change of its own.
    emit option_.arrangementOptionsChanged();
    emit option_.performanceChanged();
    // While playing, nothing is arranged here; the new choices wait in the options.
    if (!player_.isPlaying())
        player_.arrangeForView(option_.playOptions());
}

// The action goes right after `StripView1` in the popup menu. When `StripView1` is absent or last,
// the `nullptr` appends it at the end.
void addTracksWindow(TMainform& main, TOption& option) {
    auto* action = new QAction(QStringLiteral("Tracks..."), &main);
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    // An application-wide shortcut, added to the main window too, so Ctrl+T works from any of the
    // program's windows.
    action->setShortcutContext(Qt::ApplicationShortcut);
    const QList<QAction*> entries = main.PopupMenu1->actions();
    const int strip = static_cast<int>(entries.indexOf(main.StripView1));
    main.PopupMenu1->insertAction(
        strip >= 0 && strip + 1 < entries.size() ? entries[strip + 1] : nullptr, action);
    main.addAction(action);
    // One window is made here, hidden and parented to the main window. The action only shows it,
    // raises it and activates it.
    auto* window = new TracksWindow(main.player(), option, &main);
    QObject::connect(action, &QAction::triggered, window, [window] {
        window->show();
        window->raise();
        window->activateWindow();
    });
    // A new song rebuilds the rows; a change of the player's state catches up on deferred rows.
    QObject::connect(&main, &TMainform::songChanged, window, &TracksWindow::refresh);
    QObject::connect(&main, &TMainform::stateChanged, window, &TracksWindow::refreshIfStale);
}

}  // namespace qz::gui
