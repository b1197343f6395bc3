// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A song sounds as the listener left it: the roles, transposition and speed chosen for it are
// restored when it is loaded again, and remembered whenever they change.

namespace qz {
class SettingsPlace;
}

namespace qz::gui {

class TMainform;
class TOption;

/// Keeps each song's choices in "songs.prf" for as long as the main window lives. The place must
/// outlive the main window.
void keepSongChoices(TMainform& main, TOption& option, const SettingsPlace& place);

}  // namespace qz::gui
