// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "vocab/event_log.h"

class QPlainTextEdit;

namespace qz::gui {

/// The log window: the problems reading repaired, one line each with the date and time they were
/// found. Reading adds lines to the application's event log; the window shows itself when one
/// comes.
class TLogWindow final : public QWidget {
    Q_OBJECT
  public:
    /// `log` must outlive the window.
    explicit TLogWindow(EventLog& log, QWidget* parent = nullptr);
    ~TLogWindow() override;

    /// Appends a line (date, time, colon, message). Does not show the window.
    void AddLine(const QString& message);
    void ClearLog();
    QPlainTextEdit* Memo1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    /// Brings the text up to date with the log: a file may log thousands of lines while it is
    /// read, so they are shown once, after reading.
    void refresh();
    void scheduleRefresh();

    EventLog& log_;
    std::size_t shownLines_ = 0;
    bool refreshScheduled_ = false;
    bool placed_ = false;
};

}  // namespace qz::gui
