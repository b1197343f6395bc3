#pragma once

// The music-box arrangement: what a wind-up box of the chosen size can play of a song. It keeps
// the tracks the size allows, folds their notes by octaves into the comb's range, gives each
// voice a fixed loudness, turns pitch bends into re-struck notes, removes the silence before the
// first note and thins or rolls chords that are too thick. The song's own notes are edited in
// place through the journaled track edits, and each arrangement first undoes the previous one.
//
// The play list the arrangement fills is a `midiTrack` that refers to the song's notes and owns
// only the notes it generated (`sourceTrack` -1): empty it with `releaseOwnedEvents`.

#include <array>
#include <cstdint>
#include <memory>

#include "arrange/arrangement_options.h"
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

/// The General MIDI program the set-up gives a channel (0-15) with its role (-1 for none).
int setupProgram(int channel, std::int32_t channelRole, int size);
/// Reverb and chorus send of a size; 40 for an index outside 0-5.
int reverbChorusDepth(int size);

/// Appends the set-up sequence: for each channel i, at ticks 10i, 10i+5 and 10i+8, its program,
/// reverb send (controller 91) and chorus send (controller 93). The 48 events are new and owned by
/// the caller (`sourceTrack` 0): destroy them with `deleteAllEvents` once played.
void buildSetup(midiTrack& playList, const std::array<std::int32_t, 16>& channelRoles, int size);

/// The three set-up events of one channel (0-15): program, reverb send, chorus send.
std::array<std::unique_ptr<anyEvent>, 3> channelSetup(int channel, std::int32_t channelRole,
                                                      int size);

/// Arranges the classified song into the empty play list: sounding notes only, from the song's
/// first note at tick 0, in time order except for rolled chord notes, which move ahead of their
/// beat but keep their place in the list (playing sorts it again). Marks the list resolved. Not
/// for use while the play list is playing.
void arrange(midiSong& song, midiTrack& playList, const ArrangementOptions& options);

}  // namespace qz
