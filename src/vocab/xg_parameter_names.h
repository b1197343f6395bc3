// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace qz {

class sysexEvent;

/// Name of the XG parameter that a Yamaha (manufacturer 0x43) system-exclusive message
/// addresses with its data bytes 3, 4 and 5 (high, middle and low address byte). The caller
/// checks the manufacturer. An address without a name gives
/// "UNKNOWN PARAMETER:Address = <HHMMLL>"; a message too short to hold an address gives
/// "INCOMPLETE PARAMETER ADDRESS". Never reads beyond the message's bytes.
std::string XGParameterName(const sysexEvent& message);

}  // namespace qz
