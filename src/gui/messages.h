// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every message the user must see goes through here: a message box that never blocks the window
// thread, or, in tests, a recorder that takes the text instead.
//
// The window layer's error policy: every error a user must know is shown once, through
// `showMessage`, centred on the window it belongs to, with a full stop at its end; nothing a user
// must know goes only to standard error. The core and playback hand their errors up as exceptions
// or results with their texts; the windows decide where to show them.

#include <QString>

#include <functional>

class QWidget;

namespace qz::gui {

/// Shows `text` (with a full stop added when it lacks one) in a message box with a stop icon and
/// returns at once; `closed` runs once the user has closed the box. The box opens centred on
/// `parent`'s window (may be null): on the window that holds the user, when a modal one does or
/// `parent`'s is hidden. Boxes come one at a time, each after the one before has been closed.
void showMessage(QWidget* parent, const QString& text, std::function<void()> closed = {});

/// Shows what a finished task did, as `showMessage` shows an error but with an information icon:
/// in its turn, centred on `parent`'s window.
void showReport(QWidget* parent, const QString& text);

/// Runs `task` once no message box shows and none waits: at once when none does. For a window that
/// turns modal, which would leave a box shown before it unanswerable behind it.
void whenNoMessageShows(std::function<void()> task);

/// A message as the box shows it: with a full stop at its end.
QString withFullStop(const QString& text);

/// A message about the file at `path`, named by its file name first: the jukebox may try many
/// files in a row, and a reader's message alone does not say which one failed.
QString aboutFile(const QString& path, const QString& text);

/// While set, messages go to `recorder` (with their full stop) instead of a box and `closed` runs
/// at once. For tests.
void setMessageRecorder(std::function<void(const QString&)> recorder);

}  // namespace qz::gui
