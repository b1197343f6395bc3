// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The moving parts of the music box drawn over its skin: the cylinder's pins turning towards the
// comb at the music's speed, the teeth that glint as their notes go out, and the spring's gauge in
// the winding key's rosette. Everything moves only from what the sequencer sent (delivered by the
// play monitor); while nothing plays the frame timer is stopped and nothing is repainted.

#include <QObject>
#include <QRect>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "strip/strip_view_layout.h"

class QPainter;
class QWidget;

namespace qz {
class MusicBoxPlayer;
}

namespace qz::gui {

class BoxWorks final : public QObject {
    Q_OBJECT
  public:
    using Clock = std::chrono::steady_clock;
    /// A frame of the animation while the music plays.
    static constexpr std::chrono::milliseconds kFrame{16};
    /// Where the skin's winding key stands, bow, shaft and rosette, in design units.
    static constexpr QRect kWindingKeyArea{192, 148, 73, 84};
    /// The spring's gauge in the key's rosette, in design units.
    static QRect gaugeArea();

    /// `box` is the window painted over; it and the player must outlive this.
    BoxWorks(QWidget& box, MusicBoxPlayer& player);
    ~BoxWorks() override;

    /// Paints the moving parts in design units (the skin's 273 x 405) as they are at `now`.
    void paint(QPainter& painter, Clock::time_point now);
    /// Whether the frame timer runs: only while the arranged song sounds.
    bool isMoving() const { return frames_.isActive(); }
    /// The spring's strength as the gauge shows it, 0 (spent) to 1 (fully wound).
    double gaugeLevel() const { return gaugeLevel_; }
    /// The layout the pins come from, shared with the strip view: laid out once per arrangement.
    const StripViewLayout& layout() const { return *layout_; }
    std::shared_ptr<const StripViewLayout> sharedLayout() const { return layout_; }
    /// The teeth, counted from the bass end, struck at `since` or later.
    std::vector<int> teethStruckSince(Clock::time_point since) const;
    /// The tooth that stands for a lane position of the layout.
    int toothOfLane(double lane) const;
    /// Lays the player's last arrangement out, unless it is laid out already.
    void refreshLayout();

    /// The play state or the spring may have changed: starts or stops the frames.
    void stateChanged();

  signals:
    /// The monitor has delivered what the sequencer sent; the strip view follows it too.
    void soundDelivered();

  private:
    void delivered();
    void paintPins(QPainter& painter, double tick) const;
    void paintGlints(QPainter& painter, Clock::time_point now) const;
    void paintGauge(QPainter& painter) const;
    int toothOfKey(int key) const;

    QWidget& box_;
    MusicBoxPlayer& player_;
    QTimer frames_;
    std::shared_ptr<const StripViewLayout> layout_ = std::make_shared<const StripViewLayout>();
    std::array<Clock::time_point, 128> struckAt_{};
    double gaugeLevel_ = 1;
};

}  // namespace qz::gui
