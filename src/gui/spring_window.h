#pragma once

#include <QWidget>

namespace qz {
class TSpring;
}

namespace qz::gui {

/// The spring's window: it holds the clockwork's state (the player's spring) and is never shown.
class TSpring final : public QWidget {
    Q_OBJECT
  public:
    TSpring(qz::TSpring& spring, QWidget* parent = nullptr);
    qz::TSpring& spring() { return spring_; }

  private:
    qz::TSpring& spring_;
};

}  // namespace qz::gui
