// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bridges between the core and the window thread: the core's event loop and its message sink,
// realised on Qt's event loop. Anything the timer thread reports reaches a window only through a
// queued call made here.

#include <QObject>

#include "app/aside_thread.h"
#include "app/event_loop.h"
#include "playback/message_sink.h"

namespace qz::gui {

/// The window thread's event loop as the core sees it. Tasks belong to `context`: once it has gone,
/// its pending tasks are dropped.
class WindowThreadLoop final : public EventLoop {
  public:
    explicit WindowThreadLoop(QObject* context) : context_(context) {}
    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;
    void runAside(Task work, Task done) override { aside_.run(std::move(work), std::move(done)); }

  private:
    QObject* context_;
    AsideThread aside_{*this};  // last: its jobs finish before the loop goes
};

/// Shows playback's messages ("Timer Error", MIDI error texts) in a message box on the window
/// thread, whichever thread raises them.
class WindowMessageSink final : public MessageSink {
  public:
    explicit WindowMessageSink(QObject* context) : loop_(context) {}
    void showMessage(const std::string& text) override;

  private:
    WindowThreadLoop loop_;
};

}  // namespace qz::gui
