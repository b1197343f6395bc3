// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/event_log.h"

#include <ctime>
#include <utility>

#include "song/events.h"
#include "vocab/event_descriptions.h"

namespace qz {

namespace {

/// Formats with the C library's current LC_TIME locale, where %x and %X are the short date and
/// the long time of the user's settings.
std::string localText(const char* format, const std::tm& local) {
    char text[256];
    // strftime returns 0 when the text does not fit the 256 bytes, and the result is then empty.
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

}  // namespace

std::string logDateTimeText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // If the time cannot be converted to local time, the stamp is empty.
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    const std::string date = localText("%x", local);
    // The date stands alone only at exactly midnight: 00:00:00.5 still prints its time, because
    // the sub-second part makes wholeSecond false.
    const bool wholeSecond = std::chrono::floor<std::chrono::seconds>(when) == when;
    if (wholeSecond && local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0)
        return date;
    return date + " " + localText("%X", local);
}

EventLog::EventLog() : EventLog(std::chrono::system_clock::now) {}

EventLog::EventLog(Clock clock) : clock_(std::move(clock)) {}

void EventLog::noteOffNotFound(const anyEvent& note) {
    TextBuffer message;
    message.append("NOTE OFF NOT Found. Duration adjusted.");
    // The stamp follows the fixed text directly, with no blank between them, and the description
    // follows the stamp.
    appendTimeStamp(message, note);
    note.describeTo(message);
    AddLine(message.str());
    if (showLog_)
        showLog_();
}

void EventLog::readingFile(const std::string& path) {
    // A fresh shared text for each file: entries already logged keep the text they hold, and lines
    // logged from now on share this one.
    file_ = std::make_shared<const std::string>(path);
}

void EventLog::AddLine(std::string message) {
    // Only the clock's raw time is stored; lines formats it each time it is called.
    entries_.push_back({clock_(), std::move(message), file_});
}

void EventLog::ClearLog() {
    entries_.clear();
}

std::vector<std::string> EventLog::lines() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(logDateTimeText(e.when) + ":" + e.message);
    return out;
}

std::vector<std::string> EventLog::messages() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.message);
    return out;
}

}  // namespace qz
