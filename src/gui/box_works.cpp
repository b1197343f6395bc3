// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/box_works.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/music_box_player.h"

namespace qz::gui {

namespace {

// Where the skin has its works (design units).
constexpr double kCylinderLeft = 40;
constexpr double kCylinderRight = 186;
constexpr double kCylinderTop = 15;
constexpr double kCylinderHeight = 13;
constexpr int kTeeth = 52;
constexpr double kToothTop = 31;
constexpr double kToothBottom = 39;
constexpr QPointF kRosette(228, 218);
constexpr double kGaugeRadius = 5;
// One turn of the cylinder plays this many beats; the pins in front show half of it.
constexpr double kBeatsPerTurn = 8;
constexpr auto kGlintTime = std::chrono::milliseconds(220);
constexpr QRect kWorksArea(10, 4, 253, 44);
constexpr QRect kGaugeArea(static_cast<int>(kRosette.x()) - 8, static_cast<int>(kRosette.y()) - 8,
                           16, 16);

}  // namespace

QRect BoxWorks::gaugeArea() {
    return kGaugeArea;
}

namespace {

double toothPitch() {
    return (kCylinderRight - kCylinderLeft) / kTeeth;
}

}  // namespace

BoxWorks::BoxWorks(QWidget& box, MusicBoxPlayer& player)
    : QObject(&box), box_(box), player_(player) {
    frames_.setInterval(kFrame);
    // Only the works under the glass move from frame to frame.
    connect(&frames_, &QTimer::timeout, this, [this] { box_.update(kWorksArea); });
    player_.monitor().setListener([this] { delivered(); });
}

BoxWorks::~BoxWorks() {
    player_.monitor().setListener({});
}

void BoxWorks::delivered() {
    const auto struck = player_.monitor().takeStruck();
    const auto now = Clock::now();
    for (std::size_t key = 0; key < struck.size(); ++key) {
        if (struck[key])
            struckAt_[key] = now;
    }
    stateChanged();
    emit soundDelivered();
}

void BoxWorks::stateChanged() {
    refreshLayout();
    const double level =
        1.0 - static_cast<double>(player_.Spring().SpringIndex) / Clockwork::kSpent;
    const bool moving = player_.monitor().position().sounding && player_.isPlaying();
    if (moving != frames_.isActive()) {
        moving ? frames_.start() : frames_.stop();
        box_.update(kWorksArea);  // one last picture at rest, or the first in motion
    }
    if (level != gaugeLevel_) {
        gaugeLevel_ = level;
        box_.update(kGaugeArea);
    }
}

void BoxWorks::refreshLayout() {
    layout_ = player_.shownLayout();
}

int BoxWorks::toothOfLane(double lane) const {
    // The comb's teeth stand for the lanes, bass on the left, spread over all of them.
    const int lanes = layout_->lanes();
    if (lanes <= 1)
        return kTeeth / 2;
    lane = std::clamp(lane, 0.0, lanes - 1.0);
    return static_cast<int>(std::lround(lane * (kTeeth - 1) / (lanes - 1)));
}

int BoxWorks::toothOfKey(int key) const {
    // A strip's lines are labelled by their keys, which its teeth sound shifted.
    if (player_.stripFit())
        key -= player_.stripFit()->mechanism.sounds;
    return toothOfLane(layout_->lanePosition(key));
}

std::vector<int> BoxWorks::teethStruckSince(Clock::time_point since) const {
    std::vector<int> teeth;
    for (std::size_t key = 0; key < struckAt_.size(); ++key) {
        if (struckAt_[key] >= since)
            teeth.push_back(toothOfKey(static_cast<int>(key)));
    }
    std::sort(teeth.begin(), teeth.end());
    teeth.erase(std::unique(teeth.begin(), teeth.end()), teeth.end());
    return teeth;
}

void BoxWorks::paint(QPainter& painter, Clock::time_point now) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const SoundingPosition& at = player_.monitor().position();
    if (at.sounding)
        paintPins(painter, at.tickAt(now));
    paintGlints(painter, now);
    paintGauge(painter);
    painter.restore();
}

void BoxWorks::paintPins(QPainter& painter, double tick) const {
    const SoundingPosition& at = player_.monitor().position();
    const int lanes = layout_->lanes();
    if (lanes == 0 || at.division <= 0)
        return;
    // The front half of the cylinder: pins a quarter turn ahead come over the top, and reach the
    // comb at the bottom edge as they sound.
    const double ahead = kBeatsPerTurn * at.division / 2;
    const auto [first, last] = layout_->between(tick, tick + ahead);
    const double radius = kCylinderHeight / 2;
    const double centre = kCylinderTop + radius;
    // Steel pins with a dark rim, so that they stand out against the brass drum.
    painter.setPen(QPen(QColor(58, 44, 20), 0.3));
    for (std::size_t i = first; i < last; ++i) {
        const ShownNote& n = layout_->notes[i];
        if (n.fate == ShownFate::Dropped)
            continue;
        const double angle = (n.tick - tick) / ahead * std::numbers::pi;  // 0 at the comb
        const double y = centre + radius * std::cos(angle);
        const double lane = std::clamp(n.lane, 0.0, lanes - 1.0);
        const double x =
            kCylinderLeft +
            (lanes > 1 ? lane * (kTeeth - 1) / (lanes - 1) : kTeeth / 2) * toothPitch() +
            toothPitch() / 2;
        // Lit from above: pins facing us are bright, those turning away dim.
        const int light = static_cast<int>(235 - 120 * std::abs(std::sin(angle)));
        painter.setBrush(QColor(light, light, light));
        painter.drawEllipse(QPointF(x, y), 0.9, 0.9);
    }
}

void BoxWorks::paintGlints(QPainter& painter, Clock::time_point now) const {
    for (std::size_t key = 0; key < struckAt_.size(); ++key) {
        const auto age = now - struckAt_[key];
        if (age < Clock::duration::zero() || age >= kGlintTime)
            continue;
        const double fade = 1.0 - std::chrono::duration<double>(age) / kGlintTime;
        const int tooth = toothOfKey(static_cast<int>(key));
        const double x = kCylinderLeft + tooth * toothPitch();
        QColor glint(255, 255, 235);
        glint.setAlphaF(0.9 * fade);
        painter.fillRect(QRectF(x, kToothTop, toothPitch(), kToothBottom - kToothTop), glint);
        // The tooth flicks: a short bright mark just below its tip.
        glint.setAlphaF(0.6 * fade);
        painter.fillRect(QRectF(x - 0.5, kToothTop - 1.5, toothPitch() + 1, 1.5), glint);
    }
}

void BoxWorks::paintGauge(QPainter& painter) const {
    // In the rosette the key stands in: a dark dial with the spring's strength as a brass arc,
    // full when wound, running back anticlockwise as the spring runs down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 26, 10, 200));
    painter.drawEllipse(kRosette, kGaugeRadius + 1, kGaugeRadius + 1);
    const QRectF ring(kRosette.x() - kGaugeRadius, kRosette.y() - kGaugeRadius, 2 * kGaugeRadius,
                      2 * kGaugeRadius);
    QPen arc(QColor(255, 214, 110), 1.6, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(arc);
    const int span = static_cast<int>(std::lround(-360.0 * 16 * gaugeLevel_));
    painter.drawArc(ring, 90 * 16, span);
    // A spent spring shows red.
    if (gaugeLevel_ <= 0.0) {
        painter.setPen(QPen(QColor(200, 40, 30), 1.2));
        painter.drawEllipse(kRosette, 1.2, 1.2);
    }
}

}  // namespace qz::gui
