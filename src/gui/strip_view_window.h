// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The strip view: the arranged song drawn as the paper strip of the chosen mechanism, or for the
// cylinder sizes as the cylinder unrolled, scrolling past a marked comb line in step with what the
// sequencer sends. Each note's colour tells what the arrangement (and the strip's fit) did with
// it; hovering a note tells its name, track and fate.

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "strip/strip_view_layout.h"

class QLabel;
class QPainter;

namespace qz {
class MusicBoxPlayer;
}

namespace qz::gui {

class BoxWorks;

/// The colour each fate is drawn in; dropped notes are drawn faint.
QColor fateColour(ShownFate fate);

/// The scrolling strip itself.
class StripCanvas final : public QAbstractScrollArea {
    Q_OBJECT
  public:
    using Clock = std::chrono::steady_clock;

    StripCanvas(MusicBoxPlayer& player, QWidget* parent = nullptr);

    void setStripLayout(std::shared_ptr<const StripViewLayout> layout);
    const StripViewLayout& stripLayout() const { return *layout_; }

    /// The tick under the comb line at `now`: the play position while the song sounds and the
    /// view follows it; otherwise wherever the user has scrolled.
    double combTick(Clock::time_point now) const;
    /// Where `tick` is drawn at `now`, in the viewport's x.
    double xOfTick(double tick, Clock::time_point now) const;
    double combX() const;
    /// Where a lane position is drawn, in the viewport's y, and the lane position at a y.
    double yOfLane(double lane) const;
    double laneAt(double y) const;
    double pixelsPerTick() const;
    bool isFollowing() const { return following_; }
    bool isMoving() const { return frames_.isActive(); }
    int paintCount() const { return paints_; }
    /// Zoom in (above 1) or out (below 1) around the comb line.
    void zoomBy(double factor);

    /// The play state may have changed: starts or stops the frames.
    void stateChanged();

    /// The passage marked by a drag (from, to ticks of the play list); none when there is none.
    std::optional<std::pair<std::int32_t, std::int32_t>> loop() const { return loop_; }
    /// Lets go of the passage marked.
    void clearLoop() { setLoop(std::nullopt); }
    /// The tick of the play list under viewport x.
    std::int32_t tickAtX(double x) const;

  signals:
    /// A click: the song is to play from `tick` of the play list.
    void startRequested(std::int32_t tick);
    /// A drag marked a passage to repeat, or Escape or a click outside it cleared it.
    void loopChanged();
    /// The comb line stands at another tick.
    void positionMoved(double tick);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    bool sounding() const;
    /// Pixels between two neighbouring lanes.
    double laneStep() const;
    /// The whole song fits the width while nothing sounds and the view is not zoomed by hand.
    bool showsWholeSong() const;
    double leftTick(Clock::time_point now) const;
    void syncScrollBar();
    /// Paints the whole strip anew where it now stands.
    void repaintAll();
    /// Sets the frame interval from how fast the strip moves.
    void paceFrames();
    /// A frame while the music sounds: moves the strip on.
    void nextFrame();
    /// Paints one rectangle of the viewport.
    void paintArea(QPainter& painter, const QRect& area);
    /// A note's dot, drawn once for each fate, size and scale.
    const QPixmap& dot(ShownFate fate, double radius);
    void userScrolled(int value);
    void showToolTip(const QPoint& at, const QPoint& global);
    /// Clicks and drags that start the song somewhere or mark a passage; whether it took `event`.
    bool pointerEvent(QEvent* event);
    void setLoop(std::optional<std::pair<std::int32_t, std::int32_t>> loop);

    MusicBoxPlayer& player_;
    std::shared_ptr<const StripViewLayout> layout_ = std::make_shared<const StripViewLayout>();
    QTimer frames_;
    double pixelsPerBeat_ = 48;
    bool zoomedByHand_ = false;
    std::string shownSong_;  // the path of the song laid out; another one starts unzoomed
    bool following_ = true;
    double scrolledLeftTick_ = 0;  // where the user scrolled to, while not following
    bool settingScrollBar_ = false;
    int paints_ = 0;
    double paintedLeft_ = 0;  // strip pixels left of the viewport, as painted
    double paintedPerTick_ = 0;
    int lastLength_ = -1;
    int frameCount_ = 0;
    std::vector<QPixmap> dots_;
    double dotRadius_ = 0;
    qreal dotRatio_ = 0;
    std::optional<std::pair<std::int32_t, std::int32_t>> loop_;
    std::optional<QPoint> pressedAt_;
    bool dragging_ = false;
};

class StripViewWindow final : public QWidget {
    Q_OBJECT
  public:
    /// The player and the box's works must outlive the window.
    StripViewWindow(MusicBoxPlayer& player, BoxWorks& works, QWidget* parent = nullptr);

    /// Asked, while the box is stopped, to arrange the song with the options as they stand.
    void setOptions(std::function<void(MusicBoxPlayer&)> arrangeForView) {
        arrangeForView_ = std::move(arrangeForView);
    }
    StripCanvas& canvas() { return *canvas_; }

    /// A new song or a new arrangement: title and strip anew.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showPosition(double tick);

    MusicBoxPlayer& player_;
    BoxWorks& works_;
    StripCanvas* canvas_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* position_ = nullptr;  // where the comb stands: time and bar
    std::function<void(MusicBoxPlayer&)> arrangeForView_;
    std::uint64_t shownArrangement_ = ~std::uint64_t{0};
};

}  // namespace qz::gui
