// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace qz {
class Clockwork;
}

namespace qz::gui {

/// The spring's window: it holds the clockwork's state (the player's spring) and is never shown.
class TSpring final : public QWidget {
    Q_OBJECT
  public:
    TSpring(qz::Clockwork& spring, QWidget* parent = nullptr);
    qz::Clockwork& spring() { return spring_; }

  private:
    qz::Clockwork& spring_;
};

}  // namespace qz::gui
