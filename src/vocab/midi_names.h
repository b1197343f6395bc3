// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "song/text_buffer.h"

namespace qz {

// Names for the numbers of MIDI messages, as the event descriptions print them. The tables are
// constant, so every thread may read them. A number outside a table's range gets a text of its
// own instead of a name, because the numbers come from file data that may be damaged.

/// Note name of a MIDI key 0-127, always 4 characters (" C 4", "C#-1"). Other keys: the key in
/// decimal, right-aligned in 4 characters.
std::string NoteName(int key);

/// Controller name of a controller number 0-127; unnamed controllers and numbers out of range
/// read as the number in decimal.
std::string ControllerName(int controller);

/// General MIDI program name of a program number 0-127; other numbers read as the number in
/// decimal.
std::string ProgramName(int program);

/// Key name of a key signature: sharps (positive) or flats (negative) -7..7 and mode 0 (major)
/// or 1 (minor). Any other pair gives "Unknown Key:sf = <sharps or flats> mi = <mode>".
std::string KeySignatureName(int sharpsOrFlats, int mode);

// The same names appended to a text that is being built.
void appendNoteName(TextBuffer& out, int key);
void appendControllerName(TextBuffer& out, int controller);
void appendProgramName(TextBuffer& out, int program);
void appendKeySignatureName(TextBuffer& out, int sharpsOrFlats, int mode);

}  // namespace qz
