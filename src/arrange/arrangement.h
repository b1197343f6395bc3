// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The music-box arrangement: what a wind-up box of the chosen size can play of a song. It keeps
// the tracks the size allows, folds their notes by octaves into the comb's range, gives each
// voice a fixed loudness, turns pitch bends into re-struck notes, removes the silence before the
// first note and thins or rolls chords that are too thick. The song's own notes are edited in
// place through the journaled track edits, and each arrangement first undoes the previous one.
//
// The play list the arrangement fills is a `midiTrack` that refers to the song's notes and owns
// only the notes it generated (`sourceTrack` -1): empty it with `releaseOwnedEvents`.

#include "arrange/arrangement_options.h"
#include "arrange/note_fates.h"
#include "song/song.h"

namespace qz {

/// A play list of a song that, when it goes, destroys the notes it generated and leaves the
/// song's own notes to their tracks. Must go before the song does.
class PlayListOwner {
  public:
    explicit PlayListOwner(midiSong& song) : list_(&song, 0) {}
    ~PlayListOwner() { list_.releaseOwnedEvents(); }
    PlayListOwner(const PlayListOwner&) = delete;
    PlayListOwner& operator=(const PlayListOwner&) = delete;
    midiTrack& list() { return list_; }

  private:
    midiTrack list_;
};

/// The checkpoint each arranged track carries; the next arrangement rolls back to it.
inline constexpr const char* kArrangementCheckpoint = "QZnt";

/// Arranges the classified song into the empty play list: sounding notes only, from the song's
/// first note at tick 0, in time order except for rolled chord notes, which move ahead of their
/// beat but keep their place in the list (playing sorts it again). Marks the list resolved. Not
/// for use while the play list is playing. With `report`, it also receives the fate of every note
/// of the song's tracks and of every note the bends generated.
void arrange(midiSong& song, midiTrack& playList, const ArrangementOptions& options,
             ArrangementReport* report = nullptr);

}  // namespace qz
