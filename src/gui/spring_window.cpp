// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/spring_window.h"

#include <QPushButton>

#include "app/spring.h"

namespace qz::gui {

TSpring::TSpring(qz::Clockwork& spring, QWidget* parent)
    : QWidget(parent, Qt::Window), spring_(spring) {
    setWindowTitle(QStringLiteral("Spring"));
    resize(194, 200);
    new QPushButton(QStringLiteral("Button1"), this);
}

}  // namespace qz::gui
