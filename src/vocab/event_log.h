// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "song/log_sink.h"

namespace qz {

/// Local date and time as the log stamps its lines: the locale's date and time formats joined
/// by one blank, or the date alone at exactly midnight.
std::string logDateTimeText(std::chrono::system_clock::time_point when);

/// The lines of the event log, oldest first. Reading a song adds the problems it repairs; the
/// log window shows them. Used on the window thread only.
class EventLog final : public LogSink {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    EventLog();
    /// With a clock of its own, for stamps that do not depend on when they are made.
    explicit EventLog(Clock clock);

    /// Logs the note with its time stamp and description, then asks for the log to be shown.
    void noteOffNotFound(const anyEvent& note) override;

    /// Appends a line: the current date and time, a colon and the message.
    void AddLine(std::string message);
    void ClearLog();

    /// Called after each line logged by `noteOffNotFound`, so that the owner can show the log.
    void setShowLog(std::function<void()> showLog) { showLog_ = std::move(showLog); }

    /// The lines as shown, each with its date, time and colon.
    std::vector<std::string> lines() const;
    /// The messages alone, without date, time and colon.
    std::vector<std::string> messages() const;
    /// How many lines there are, and the message of line i, for going through a long log without
    /// copying it.
    std::size_t size() const { return entries_.size(); }
    const std::string& message(std::size_t i) const { return entries_.at(i).message; }

  private:
    // The time is kept and worded only when the lines are shown: a file with many repaired notes
    // adds hundreds of thousands of lines, and formatting each costs more than reading its note.
    struct Entry {
        std::chrono::system_clock::time_point when;
        std::string message;
    };

    Clock clock_;
    std::function<void()> showLog_;
    std::vector<Entry> entries_;
};

}  // namespace qz
