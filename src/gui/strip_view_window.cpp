#include "gui/strip_view_window.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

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
const QColor kPaper(250, 244, 226);
const QColor kLaneLine(214, 200, 168);
const QColor kComb(190, 40, 30);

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
    connect(&frames_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &StripCanvas::userScrolled);
}

void StripCanvas::setStripLayout(StripViewLayout layout) {
    layout_ = std::move(layout);
    syncScrollBar();
    viewport()->update();
}

bool StripCanvas::sounding() const {
    return player_.monitor().position().sounding && player_.isPlaying();
}

bool StripCanvas::showsWholeSong() const {
    return !sounding() && following_ && !zoomedByHand_;
}

double StripCanvas::pixelsPerTick() const {
    if (showsWholeSong() && layout_.endTick > 0) {
        const double width = std::max(1.0, viewport()->width() - 2 * kMargin);
        return width / layout_.endTick;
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
    const double span = layout_.highestLane - layout_.lowestLane;
    return span > 0 ? (viewport()->height() - 2 * kMargin) / span : 0;
}

double StripCanvas::yOfLane(double lane) const {
    // Low keys at the bottom, as on a staff.
    const double step = laneStep();
    if (step == 0)
        return viewport()->height() / 2.0;
    return viewport()->height() - kMargin - (lane - layout_.lowestLane) * step;
}

double StripCanvas::laneAt(double y) const {
    const double step = laneStep();
    return step > 0 ? layout_.lowestLane + (viewport()->height() - kMargin - y) / step : 0;
}

void StripCanvas::zoomBy(double factor) {
    const auto now = Clock::now();
    const double comb = combTick(now);
    pixelsPerBeat_ = std::clamp(pixelsPerTick() * divisionOf(player_) * factor,
                                kFewestPixelsPerBeat, kMostPixelsPerBeat);
    zoomedByHand_ = true;
    scrolledLeftTick_ = comb - combX() / pixelsPerTick();
    syncScrollBar();
    viewport()->update();
}

void StripCanvas::stateChanged() {
    const bool moving = sounding() && isVisible();
    if (moving != frames_.isActive()) {
        moving ? frames_.start() : frames_.stop();
        syncScrollBar();
        viewport()->update();
    }
}

void StripCanvas::syncScrollBar() {
    // The scroll bar counts pixels of the strip; it moves with the music only between frames, when
    // the user looks at it, so a playing strip sets it on each frame it paints.
    const double perTick = pixelsPerTick();
    const int length = static_cast<int>(std::ceil(layout_.endTick * perTick));
    const int value = static_cast<int>(std::lround(leftTick(Clock::now()) * perTick));
    settingScrollBar_ = true;
    horizontalScrollBar()->setRange(static_cast<int>(-combX()),
                                    std::max(0, length - static_cast<int>(combX())));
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
    viewport()->update();
}

void StripCanvas::paintEvent(QPaintEvent*) {
    ++paints_;
    const auto now = Clock::now();
    if (frames_.isActive())
        syncScrollBar();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(viewport()->rect(), kPaper);
    painter.setPen(QPen(kLaneLine, 0.8));
    for (int lane = 0; lane < layout_.lanes(); ++lane) {
        const double y = yOfLane(lane);
        painter.drawLine(QPointF(0, y), QPointF(viewport()->width(), y));
    }
    const double perTick = pixelsPerTick();
    const double left = leftTick(now);
    const double right = left + viewport()->width() / perTick;
    const double radius = std::clamp(laneStep() * 0.38, 1.5, 5.0);
    const auto [first, last] = layout_.between(left - radius / perTick, right);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = first; i < last; ++i) {
        const ShownNote& n = layout_.notes[i];
        const QPointF at((n.tick - left) * perTick, yOfLane(n.lane));
        if (n.fate == ShownFate::Dropped) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(fateColour(n.fate), 1));
            painter.drawEllipse(at, radius * 0.8, radius * 0.8);
            painter.setPen(Qt::NoPen);
        } else {
            painter.setBrush(fateColour(n.fate));
            painter.drawEllipse(at, radius, radius);
        }
    }
    if (!showsWholeSong()) {
        painter.setPen(QPen(kComb, 2));
        const double x = combX();
        painter.drawLine(QPointF(x, 0), QPointF(x, viewport()->height()));
    }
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
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomBy(kZoomStep);
            return;
        case Qt::Key_Minus:
            zoomBy(1 / kZoomStep);
            return;
        case Qt::Key_0:
            zoomedByHand_ = false;
            pixelsPerBeat_ = 48;
            break;
        default:
            break;
    }
    // Any other key brings the view back to the music.
    following_ = true;
    if (!sounding())
        zoomedByHand_ = false;  // stopped, the whole song again
    syncScrollBar();
    viewport()->update();
    QAbstractScrollArea::keyPressEvent(event);
}

void StripCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    syncScrollBar();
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
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showToolTip(help->pos(), help->globalPos());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void StripCanvas::showToolTip(const QPoint& at, const QPoint& global) {
    const auto now = Clock::now();
    const double perTick = pixelsPerTick();
    const double tick = leftTick(now) + at.x() / perTick;
    const ShownNote* note =
        layout_.noteNear(tick, laneAt(at.y()), 6 / perTick, 6 / std::max(laneStep(), 1.0));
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
    : QWidget(parent, Qt::Window), player_(player) {
    resize(640, 300);
    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    layout->addWidget(heading_);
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
    connect(&works, &BoxWorks::soundDelivered, this, [this] {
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
    if (arrangeForView_)
        arrangeForView_(player_);
    if (player_.arrangementNumber() == shownArrangement_)
        return;
    shownArrangement_ = player_.arrangementNumber();
    canvas_->setStripLayout(layoutOf(player_));
    heading_->setText(player_.stripFit()
                          ? QStringLiteral("Paper strip: ") +
                                QString::fromStdString(player_.stripFit()->mechanism.title)
                          : QStringLiteral("Cylinder unrolled"));
    canvas_->stateChanged();
}

void StripViewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

}  // namespace qz::gui
