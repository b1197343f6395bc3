// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qz {

class anyEvent;

/// Where reading reports the problems it repairs. Declared here so that the song can report
/// without knowing how lines are worded or shown; the event log supplies the text.
class LogSink {
public:
    virtual ~LogSink() = default;
    /// A note-on found no note-off; its duration has already been adjusted.
    virtual void noteOffNotFound(const anyEvent& note) = 0;
};

}  // namespace qz
