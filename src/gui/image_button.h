// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QToolButton>

namespace qz::gui {

/// A button drawn from three pictures (up, disabled, down) and no caption, bound to an action whose
/// text becomes its tooltip and accessible name. `pictureName` names the pictures
/// ":/buttons/<name>-up.svg", "-disabled.svg" and "-down.svg".
class ImageButton final : public QToolButton {
    Q_OBJECT
  public:
    ImageButton(const QString& pictureName, QAction* action, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    const QPixmap& picture(const char* state);

    QString pictureName_;
    qreal renderedRatio_ = 0;
    QSize renderedSize_;
    QPixmap up_, disabled_, down_;
};

}  // namespace qz::gui
