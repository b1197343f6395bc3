// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qz {

/// libjack prints its errors and notices (such as "Cannot connect to server socket" when no
/// server runs) to standard error; library code never prints, so they are dropped. Every failure
/// we act on also shows in a return value.
void silenceJackLog();

/// Whether a JACK server is running, asked without starting one: a client that may start a server
/// could launch one of its own, which can take seconds or hang.
bool jackServerRunning();

}  // namespace qz
