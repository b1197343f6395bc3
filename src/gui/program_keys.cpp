// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/program_keys.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QWidget>

namespace qz::gui {

namespace {

/// Claims Space for the check box or radio button it watches, before the window's shortcut
/// takes it: on a focused choice Space is the keyboard's way to change it.
class SpaceToggles final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void shareProgramKeys(QWidget& window, const QList<QAction*>& actions, SpaceKey space) {
    window.addActions(actions);
    if (space != SpaceKey::TogglesButtons)
        return;
    auto* filter = new SpaceToggles(&window);
    for (QWidget* choice : window.findChildren<QCheckBox*>()) choice->installEventFilter(filter);
    for (QWidget* choice : window.findChildren<QRadioButton*>()) choice->installEventFilter(filter);
}

}  // namespace qz::gui
