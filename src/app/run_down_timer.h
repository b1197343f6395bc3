// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qz {

/// The spring's run-down timer as the play flow sees it: a repeating timer on the player's thread
/// (a window timer in the desktop player).
class RunDownTimer {
  public:
    virtual ~RunDownTimer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

}  // namespace qz
