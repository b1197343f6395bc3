// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own keys (Space for Play or Stop, Ctrl+O for Load, W for Wind, Ctrl+Q for End)
// belong to the music box's actions but work from whichever of the program's windows is active.

#include <QList>

class QAction;
class QWidget;

namespace qz::gui {

/// What Space does where a check box or a radio button has the focus.
enum class SpaceKey {
    Plays,           // Play or Stop, wherever the focus is
    TogglesButtons,  // toggles a focused check box or radio button, as dialogs do; Play elsewhere
};

/// Makes `actions` work while `window` is the active window. A text field that takes a key
/// (Space and W in an editable text) keeps it: it is asked first.
void shareProgramKeys(QWidget& window, const QList<QAction*>& actions, SpaceKey space);

}  // namespace qz::gui
