// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

namespace qz::gui {

/// SIGTERM, SIGINT and SIGHUP (a desktop session ending, Ctrl+C, a closed terminal) end the
/// program as End does instead of killing it on the spot. A signal handler may do next to nothing:
/// it writes the signal's number into a pipe, and the window thread, woken by the pipe, ends the
/// program. One instance at a time; it gives the signals back to the system when it goes.
class EndSignals final : public QObject {
  public:
    /// `end` runs on the window thread with the signal's number, once for each signal that came.
    explicit EndSignals(std::function<void(int)> end, QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

  private:
    void readSignals();

    std::function<void(int)> end_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3] = {};
};

}  // namespace qz::gui
