// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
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
    /// The lines that follow belong to the file at `path`, until another is named.
    void readingFile(const std::string& path) override;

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
    /// The path of the file line i was found in; null for a line logged outside any reading.
    /// Lines of one file share one text, so a window can name each file once.
    const std::string* file(std::size_t i) const { return entries_.at(i).file.get(); }

  private:
    // The time is kept and worded only when the lines are shown: a file with many repaired notes
    // adds hundreds of thousands of lines, and formatting each costs more than reading its note.
    struct Entry {
        std::chrono::system_clock::time_point when;
        std::string message;
        std::shared_ptr<const std::string> file;
    };

    Clock clock_;
    std::function<void()> showLog_;
    std::vector<Entry> entries_;
    std::shared_ptr<const std::string> file_;  // being read
};

}  // namespace qz
