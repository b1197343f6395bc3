// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qz {

/// The ALSA library prints its errors on standard error: eight lines of configuration trouble when
/// the machine has no sound card, before our own one clear error. Library code never prints, so
/// its messages are dropped; every failure that matters also shows in a result that the outputs
/// turn into their error codes. Takes effect for the whole process, once.
void silenceAlsaLibraryMessages();

}  // namespace qz
