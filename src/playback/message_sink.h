// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace qz {

/// Where playback puts the messages the user must see ("Timer Error", MIDI error texts). Library
/// code never prints; the CLI prints what arrives here, the windows show it in a message box.
///
/// `showMessage` may be called on the window thread and on the timer thread; an implementation
/// that touches a window hands the text over to the window thread.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const std::string& text) = 0;
};

}  // namespace qz
