// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace qz {

class anyEvent;

/// Where reading reports the problems it repairs. Declared here so that the song can report
/// without knowing how lines are worded or shown; the event log supplies the text.
class LogSink {
public:
    virtual ~LogSink() = default;
    /// A note-on found no note-off; its duration has already been adjusted.
    virtual void noteOffNotFound(const anyEvent& note) = 0;
    /// The file whose problems come next, told before it is read.
    virtual void readingFile(const std::string& /*path*/) {}
};

}  // namespace qz
