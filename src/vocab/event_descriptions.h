// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one-line texts that events give of themselves in the log. Each event class's `describeTo`
// (and so its `Describe`) is defined beside these helpers.

#include <string>

#include "song/events.h"

namespace qz {

/// Musical position of an event as measure:beat:tick, counted from 1, 1 and 0, with a trailing
/// blank ("001:01:000 "). Reads the position stored in the event.
std::string TimeStampText(const anyEvent& e);
/// Appends the text of `TimeStampText` to `out`.
void appendTimeStamp(TextBuffer& out, const anyEvent& e);

/// "Chn = 01 " to "Chn = 16 " for a channel message.
std::string ChannelPrefix(const MIDIEvent& e);

}  // namespace qz
