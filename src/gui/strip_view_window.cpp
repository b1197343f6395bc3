// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/strip_view_window.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "app/music_box_player.h"
#include "gui/box_works.h"
#include "strip/mechanism.h"

namespace qz::gui {

namespace {

constexpr double kCombFraction = 0.3;  // of the width, from the left
constexpr double kMargin = 12;         // around the lanes, in design pixels
constexpr double kFewestPixelsPerBeat = 2;
constexpr double kMostPixelsPerBeat = 800;
constexpr double kZoomStep = 1.25;
constexpr int kFramesPerScrollBarMove = 8;
const QColor kPaper(250, 244, 226);
const QColor kLaneLine(214, 200, 168);
const QColor kComb(190, 40, 30);
const QColor kLoop(120, 170, 230, 60);  // the passage that repeats, over the paper
constexpr int kDragAtLeast = 4;         // pixels a press moves before it marks a passage

int divisionOf(MusicBoxPlayer& player) {
    return std::max<int>(1, player.monitor().position().division);
}

}  // namespace

QColor fateColour(ShownFate fate) {
    switch (fate) {
        case ShownFate::Kept:
            return {30, 58, 112};
        case ShownFate::Folded:
            return {214, 120, 20};
        case ShownFate::Moved:
            return {140, 60, 170};
        case ShownFate::Dropped:
            return {120, 120, 120, 90};
    }
    return Qt::black;
}

StripCanvas::StripCanvas(MusicBoxPlayer& player, QWidget* parent)
    : QAbstractScrollArea(parent), player_(player) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    frames_.setInterval(std::chrono::milliseconds(16));
    connect(&frames_, &QTimer::timeout, this, &StripCanvas::nextFrame);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &StripCanvas::userScrolled);
}

void StripCanvas::setStripLayout(std::shared_ptr<const StripViewLayout> layout) {
    layout_ = std::move(layout);
    // The zoom and place the user chose stay through every new arrangement of one song.
    if (player_.Song().path != shownSong_) {
        shownSong_ = player_.Song().path;
        zoomedByHand_ = false;
        following_ = true;
    }
    syncScrollBar();
    repaintAll();
}

bool StripCanvas::sounding() const {
    return player_.monitor().position().sounding && player_.isPlaying();
}

bool StripCanvas::showsWholeSong() const {
    return !sounding() && following_ && !zoomedByHand_;
}

double StripCanvas::pixelsPerTick() const {
    if (showsWholeSong() && layout_->endTick > 0) {
        const double width = std::max(1.0, viewport()->width() - 2 * kMargin);
        return width / layout_->endTick;
    }
    return pixelsPerBeat_ / divisionOf(player_);
}

double StripCanvas::combX() const {
    return showsWholeSong() ? kMargin : viewport()->width() * kCombFraction;
}

double StripCanvas::leftTick(Clock::time_point now) const {
    return combTick(now) - combX() / pixelsPerTick();
}

double StripCanvas::combTick(Clock::time_point now) const {
    if (showsWholeSong())
        return 0;
    if (following_ && sounding())
        return player_.monitor().position().tickAt(now);
    return scrolledLeftTick_ + combX() / pixelsPerTick();
}

double StripCanvas::xOfTick(double tick, Clock::time_point now) const {
    return (tick - leftTick(now)) * pixelsPerTick();
}

double StripCanvas::laneStep() const {
    const double span = layout_->highestLane - layout_->lowestLane;
    return span > 0 ? (viewport()->height() - 2 * kMargin) / span : 0;
}

double StripCanvas::yOfLane(double lane) const {
    // Low keys at the bottom, as on a staff.
    const double step = laneStep();
    if (step == 0)
        return viewport()->height() / 2.0;
    return viewport()->height() - kMargin - (lane - layout_->lowestLane) * step;
}

double StripCanvas::laneAt(double y) const {
    const double step = laneStep();
    return step > 0 ? layout_->lowestLane + (viewport()->height() - kMargin - y) / step : 0;
}

void StripCanvas::zoomBy(double factor) {
    const auto now = Clock::now();
    const double comb = combTick(now);
    pixelsPerBeat_ = std::clamp(pixelsPerTick() * divisionOf(player_) * factor,
                                kFewestPixelsPerBeat, kMostPixelsPerBeat);
    zoomedByHand_ = true;
    scrolledLeftTick_ = comb - combX() / pixelsPerTick();
    if (frames_.isActive())
        paceFrames();
    syncScrollBar();
    repaintAll();
}

void StripCanvas::stateChanged() {
    const bool moving = sounding() && isVisible();
    if (moving)
        paceFrames();
    if (moving != frames_.isActive()) {
        moving ? frames_.start() : frames_.stop();
        syncScrollBar();
        repaintAll();
    }
}

void StripCanvas::paceFrames() {
    // A frame each time the strip has moved about three pixels, between 40 and 20 frames a
    // second: a slow strip, or one zoomed far out, is not painted more often than it moves, and a
    // strip reads as smoothly at 40 frames as at 60, for two thirds of the cost.
    const SoundingPosition& at = player_.monitor().position();
    if (at.tempo <= 0)
        return;
    const double pixelsPerMs = pixelsPerTick() * at.division * 1000.0 / at.tempo;
    const int ms = std::clamp(static_cast<int>(3 / std::max(pixelsPerMs, 1e-6)), 25, 50);
    if (frames_.interval() != ms)
        frames_.setInterval(ms);
}

void StripCanvas::syncScrollBar() {
    // The scroll bar counts pixels of the strip; it moves with the music only between frames, when
    // the user looks at it, so a playing strip sets it on each frame it paints.
    const double perTick = pixelsPerTick();
    const int length = static_cast<int>(std::ceil(layout_->endTick * perTick));
    const int value = static_cast<int>(std::lround(leftTick(Clock::now()) * perTick));
    const int start = static_cast<int>(-combX());
    if (value == horizontalScrollBar()->value() && length == lastLength_ &&
        start == horizontalScrollBar()->minimum())
        return;  // most frames: the bar has not moved by a pixel
    lastLength_ = length;
    settingScrollBar_ = true;
    horizontalScrollBar()->setRange(start, std::max(0, length - static_cast<int>(combX())));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setValue(value);
    settingScrollBar_ = false;
}

void StripCanvas::userScrolled(int value) {
    if (settingScrollBar_)
        return;
    // Scrolled away: the strip stays where the user put it until a key brings it back.
    following_ = false;
    zoomedByHand_ = true;
    scrolledLeftTick_ = value / pixelsPerTick();
    repaintAll();
}

void StripCanvas::repaintAll() {
    paintedPerTick_ = pixelsPerTick();
    paintedLeft_ = std::round(leftTick(Clock::now()) * paintedPerTick_);
    viewport()->update();
    emit positionMoved(combTick(Clock::now()));
}

void StripCanvas::nextFrame() {
    // The strip moves by whole pixels: what is on the screen already is shifted, and only the
    // column it uncovers and the comb line are painted anew.
    const double perTick = pixelsPerTick();
    const double left = std::round(leftTick(Clock::now()) * perTick);
    const double shift = paintedLeft_ - left;
    if (perTick != paintedPerTick_ || std::abs(shift) >= viewport()->width() / 2.0) {
        repaintAll();
    } else if (shift != 0) {
        paintedLeft_ = left;
        const int dx = static_cast<int>(shift);
        viewport()->scroll(dx, 0);
        const int comb = static_cast<int>(combX());
        viewport()->update(QRect(comb - 3, 0, 7, viewport()->height()));
        viewport()->update(QRect(comb + dx - 3, 0, 7, viewport()->height()));
    }
    // The bar is there to be seen and grabbed, not to move smoothly: a few times a second will do.
    if (++frameCount_ % kFramesPerScrollBarMove == 0) {
        syncScrollBar();
        emit positionMoved(combTick(Clock::now()));
    }
}

void StripCanvas::scrollContentsBy(int, int) {
    // The strip moves itself: the scroll bar follows it, and the user's scrolling is heard by
    // `userScrolled`.
}

const QPixmap& StripCanvas::dot(ShownFate fate, double radius) {
    const qreal ratio = viewport()->devicePixelRatioF();
    if (dots_.empty() || dotRadius_ != radius || dotRatio_ != ratio) {
        dots_.clear();
        dotRadius_ = radius;
        dotRatio_ = ratio;
        const int side = static_cast<int>(std::ceil((2 * radius + 2) * ratio));
        for (int f = 0; f < kShownFates; ++f) {
            QPixmap picture(side, side);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            const QPointF centre(radius + 1, radius + 1);
            const auto shown = static_cast<ShownFate>(f);
            if (shown == ShownFate::Dropped) {
                painter.setPen(QPen(fateColour(shown), 1));
                painter.drawEllipse(centre, radius * 0.8, radius * 0.8);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(fateColour(shown));
                painter.drawEllipse(centre, radius, radius);
            }
            dots_.push_back(picture);
        }
    }
    return dots_[static_cast<std::size_t>(fate)];
}

void StripCanvas::paintEvent(QPaintEvent* event) {
    ++paints_;
    // A moving strip asks for two narrow strips each frame, the column it uncovers and the comb
    // line, far apart: each is painted on its own, not the wide rectangle that bounds them.
    QPainter painter(viewport());
    for (const QRect& area : event->region()) paintArea(painter, area);
}

void StripCanvas::paintArea(QPainter& painter, const QRect& area) {
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, kPaper);
    const double perTickHere = paintedPerTick_ > 0 ? paintedPerTick_ : pixelsPerTick();
    if (loop_) {
        painter.fillRect(QRectF(loop_->first * perTickHere - paintedLeft_, area.top(),
                                (loop_->second - loop_->first) * perTickHere, area.height()),
                         kLoop);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kLaneLine, 0.8));
    // The lanes' places, worked out once for the area rather than once for each note.
    const double step = laneStep();
    const double bottom = yOfLane(layout_->lowestLane);
    const auto yOf = [&](double lane) {
        return step == 0 ? bottom : bottom - (lane - layout_->lowestLane) * step;
    };
    for (int lane = 0; lane < layout_->lanes(); ++lane) {
        const double y = yOf(lane);
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right() + 1, y));
    }
    const double perTick = paintedPerTick_ > 0 ? paintedPerTick_ : pixelsPerTick();
    const double radius = std::clamp(step * 0.38, 1.5, 5.0);
    std::array<const QPixmap*, kShownFates> dots{};
    for (int f = 0; f < kShownFates; ++f)
        dots[static_cast<std::size_t>(f)] = &dot(static_cast<ShownFate>(f), radius);
    // Only the notes within the area, by a search of the notes in time order.
    const auto [first, last] =
        layout_->between((paintedLeft_ + area.left() - radius - 1) / perTick,
                         (paintedLeft_ + area.right() + radius + 1) / perTick);
    // A whole large song shown at once puts thousands of notes on each pixel column: a dot is
    // drawn once for each place and fate in a column, which also keeps faint dots faint.
    std::vector<bool> drawn(static_cast<std::size_t>(std::max(0, viewport()->height())) *
                            kShownFates);
    std::vector<std::size_t> drawnInColumn;
    int column = std::numeric_limits<int>::min();
    for (std::size_t i = first; i < last; ++i) {
        const ShownNote& n = layout_->notes[i];
        const QPointF at(n.tick * perTick - paintedLeft_ - radius - 1, yOf(n.lane) - radius - 1);
        const int x = static_cast<int>(std::lround(at.x()));
        if (x != column) {
            column = x;
            for (const std::size_t k : drawnInColumn) drawn[k] = false;
            drawnInColumn.clear();
        }
        const long y = std::lround(at.y());
        if (y >= 0 && static_cast<std::size_t>(y) * kShownFates < drawn.size()) {
            const std::size_t k =
                static_cast<std::size_t>(y) * kShownFates + static_cast<std::size_t>(n.fate);
            if (drawn[k])
                continue;
            drawn[k] = true;
            drawnInColumn.push_back(k);
        }
        painter.drawPixmap(at, *dots[static_cast<std::size_t>(n.fate)]);
    }
    const double comb = combX();
    if (!showsWholeSong() && comb >= area.left() - 2 && comb <= area.right() + 2) {
        painter.setPen(QPen(kComb, 2));
        painter.drawLine(QPointF(comb, 0), QPointF(comb, viewport()->height()));
    }
    painter.restore();
}

void StripCanvas::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            zoomBy(std::pow(kZoomStep, steps));
        event->accept();
        return;
    }
    if (!following_ || sounding()) {
        following_ = false;
        zoomedByHand_ = true;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void StripCanvas::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && loop_) {
        setLoop(std::nullopt);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
            // Pressed on the way to "+" or to Ctrl and the wheel: nothing asked yet.
            QAbstractScrollArea::keyPressEvent(event);
            return;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomBy(kZoomStep);
            return;
        case Qt::Key_Minus:
            zoomBy(1 / kZoomStep);
            return;
        case Qt::Key_0:
            // Asked for: the zoom as it first was, the whole song while stopped.
            zoomedByHand_ = false;
            pixelsPerBeat_ = 48;
            break;
        default:
            break;
    }
    // Any other key brings the view back to the music, at the zoom the user chose.
    following_ = true;
    syncScrollBar();
    repaintAll();
    QAbstractScrollArea::keyPressEvent(event);
}

void StripCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    syncScrollBar();
    repaintAll();
}

void StripCanvas::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    stateChanged();
}

void StripCanvas::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    frames_.stop();
}

bool StripCanvas::viewportEvent(QEvent* event) {
    if (pointerEvent(event))
        return true;
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showToolTip(help->pos(), help->globalPos());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

std::int32_t StripCanvas::tickAtX(double x) const {
    const double tick = leftTick(Clock::now()) + x / pixelsPerTick();
    return static_cast<std::int32_t>(std::clamp<double>(tick, 0, layout_->endTick));
}

bool StripCanvas::pointerEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        pressedAt_ = at;
        dragging_ = false;
        return true;
    }
    if (!pressedAt_)
        return false;
    const std::int32_t from = tickAtX(pressedAt_->x());
    const std::int32_t to = tickAtX(at.x());
    if (type == QEvent::MouseMove) {
        dragging_ = dragging_ || std::abs(at.x() - pressedAt_->x()) >= kDragAtLeast;
        if (dragging_ && from != to)
            setLoop(std::pair{std::min(from, to), std::max(from, to)});
        return true;
    }
    pressedAt_.reset();
    if (dragging_) {
        dragging_ = false;
        return true;
    }
    // A click outside the passage lets it go; the song plays from where the click fell.
    if (loop_ && (to < loop_->first || to >= loop_->second))
        setLoop(std::nullopt);
    emit startRequested(to);
    return true;
}

void StripCanvas::setLoop(std::optional<std::pair<std::int32_t, std::int32_t>> loop) {
    if (loop == loop_)
        return;
    loop_ = loop;
    repaintAll();
    emit loopChanged();
}

void StripCanvas::showToolTip(const QPoint& at, const QPoint& global) {
    const auto now = Clock::now();
    const double perTick = pixelsPerTick();
    const double tick = leftTick(now) + at.x() / perTick;
    const ShownNote* note =
        layout_->noteNear(tick, laneAt(at.y()), 6 / perTick, 6 / std::max(laneStep(), 1.0));
    if (note == nullptr) {
        QToolTip::hideText();
        return;
    }
    QString track = QStringLiteral("generated by a bend");
    const auto& tracks = player_.Song().tracks;
    if (note->track >= 0 && static_cast<std::size_t>(note->track) < tracks.size()) {
        const QString name = QString::fromStdString(tracks[note->track]->name);
        track = QStringLiteral("track %1").arg(note->track + 1) +
                (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
    }
    QString text = QString::fromStdString(keyName(note->key)) + QStringLiteral(", ") + track +
                   QStringLiteral(": ") + QString::fromLatin1(shownFateName(note->fate));
    if (*note->detail != '\0')
        text += QStringLiteral(" (") + QString::fromLatin1(note->detail) + QStringLiteral(")");
    if (note->ownKey != note->key)
        text += QStringLiteral("; the song has ") + QString::fromStdString(keyName(note->ownKey));
    QToolTip::showText(global, text, viewport());
}

StripViewWindow::StripViewWindow(MusicBoxPlayer& player, BoxWorks& works, QWidget* parent)
    : QWidget(parent, Qt::Window), player_(player), works_(works) {
    resize(640, 300);
    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    position_ = new QLabel(this);
    auto* top = new QHBoxLayout;
    top->addWidget(heading_, 1);
    top->addWidget(position_);
    layout->addLayout(top);
    auto* legend = new QHBoxLayout;
    for (int f = 0; f < kShownFates; ++f) {
        const auto fate = static_cast<ShownFate>(f);
        auto* swatch = new QLabel(this);
        const int size = swatch->fontMetrics().height() * 2 / 3;
        QPixmap dot(size * 2, size * 2);
        dot.setDevicePixelRatio(2);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        if (fate == ShownFate::Dropped) {
            painter.setPen(QPen(fateColour(fate), 1));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fateColour(fate));
        }
        painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
        painter.end();
        swatch->setPixmap(dot);
        legend->addWidget(swatch);
        legend->addWidget(new QLabel(QString::fromLatin1(shownFateName(fate)), this));
        legend->addSpacing(swatch->fontMetrics().height() / 2);
    }
    legend->addStretch();
    layout->addLayout(legend);
    canvas_ = new StripCanvas(player_, this);
    layout->addWidget(canvas_, 1);
    connect(canvas_, &StripCanvas::positionMoved, this, &StripViewWindow::showPosition);
    connect(&works, &BoxWorks::soundDelivered, this, [this] {
        // Deliveries come many times a second while the song sounds; only a new arrangement (a
        // Play's first notes) asks for a new layout.
        if (player_.arrangementNumber() != shownArrangement_)
            refresh();
        canvas_->stateChanged();
    });
}

void StripViewWindow::refresh() {
    QString title = QString::fromStdString(player_.Song().title());
    if (title.isEmpty())
        title = QString::fromStdString(player_.Song().path).section(QLatin1Char('/'), -1);
    setWindowTitle(QStringLiteral("Strip View - ") + title);
    if (!isVisible())
        return;
    // Stopped, the view shows what the next Play would play, with the options as they stand;
    // while the box plays it shows what plays.
    if (arrangeForView_ && !player_.isPlaying())
        arrangeForView_(player_);
    if (player_.arrangementNumber() == shownArrangement_)
        return;
    shownArrangement_ = player_.arrangementNumber();
    works_.refreshLayout();
    canvas_->setStripLayout(works_.sharedLayout());
    heading_->setText(player_.stripFit()
                          ? QStringLiteral("Paper strip: ") +
                                QString::fromStdString(player_.stripFit()->mechanism.title)
                          : QStringLiteral("Cylinder unrolled"));
    canvas_->stateChanged();
}

void StripViewWindow::showPosition(double tick) {
    // While arranging aside the song belongs to the arrangement.
    if (player_.isArranging() || !player_.SongLoaded())
        return;
    const double seconds = player_.secondsAtTick(static_cast<std::int32_t>(tick), kNormalSpeed);
    const midiSong& song = player_.Song();
    // The play list counts from the song's first note.
    const std::int64_t start = std::clamp(song.firstNoteTick, 0, std::max(0, song.lastTick));
    const auto songTick = static_cast<std::int32_t>(
        std::min<std::int64_t>(start + static_cast<std::int64_t>(tick), INT32_MAX));
    const int bar = song.tickToMeasure(songTick).measure + 1;
    const int whole = static_cast<int>(seconds);
    position_->setText(QStringLiteral("%1:%2  bar %3")
                           .arg(whole / 60)
                           .arg(seconds - whole / 60 * 60, 4, 'f', 1, QLatin1Char('0'))
                           .arg(bar));
}

void StripViewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

}  // namespace qz::gui
