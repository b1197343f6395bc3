// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/window_thread.h"

#include <QTimer>

#include "gui/messages.h"

namespace qz::gui {

void WindowThreadLoop::post(Task task) {
    // The connection is queued, so the task runs later on the event loop of `context_`'s thread,
    // even when posted from that thread.
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void WindowThreadLoop::postAfter(std::chrono::milliseconds delay, Task task) {
    QTimer::singleShot(delay, context_, std::move(task));
}

void WindowMessageSink::showMessage(const std::string& text) {
    // The text is captured by copy, so it outlives the caller. The message box has no parent
    // window.
    loop_.post([text] { qz::gui::showMessage(nullptr, QString::fromStdString(text)); });
}

}  // namespace qz::gui
