// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <array>

class QLabel;

namespace qz::gui {

/// This build's version as the windows and --version show it.
QString versionString();

/// The about window: the program's name and version beside a little music box that plays in a
/// loop; a click anywhere closes it.
class TVersion final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kFrameCount = 30;
    // The loop shows frames 0 to 28; the last picture is never reached.
    static constexpr int kLoopLength = 29;
    static constexpr int kFrameInterval = 100;  // milliseconds

    explicit TVersion(QWidget* parent = nullptr);

    /// The picture drawn at the last tick, -1 before the first one.
    int shownFrame() const { return shownFrame_; }
    int FrameCounter = 0;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Image1 = nullptr;
    QTimer Timer1;

  protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Timer1Timer();
    void FormClick();
    void paintStage();
    const QPixmap& frame(int index);

    int shownFrame_ = -1;
    std::array<QPixmap, kFrameCount> frames_;
};

}  // namespace qz::gui
