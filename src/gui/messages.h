#pragma once

// Every message the user must see goes through here: a message box that never blocks the window
// thread, or, in tests, a recorder that takes the text instead.

#include <QString>

#include <functional>

class QWidget;

namespace qz::gui {

/// Shows `text` in a message box with a stop icon over `parent` (may be null) and returns at once;
/// `closed` runs once the user has closed the box.
void showMessage(QWidget* parent, const QString& text, std::function<void()> closed = {});

/// A failed read's message as the box shows it: with a full stop at its end.
QString withFullStop(const QString& text);

/// While set, messages go to `recorder` instead of a box and `closed` runs at once. For tests.
void setMessageRecorder(std::function<void(const QString&)> recorder);

}  // namespace qz::gui
