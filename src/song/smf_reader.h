// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "song/byte_cursor.h"
#include "song/song.h"

namespace qz {

/// The bytes of a whole file.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::span<const std::uint8_t> span() const { return {data.get(), size}; }
};
/// Reads the file at path whole; raises `MidiReadError` naming the file when it cannot be opened
/// or read.
FileBytes readWholeFile(const std::string& path);

/// Reads the Standard MIDI File at path into the song. Raises `MidiReadError` with one of the
/// fixed messages, or naming the file when it cannot be opened or read (the song is then left as
/// it was). After any other failure the song is left empty, its `path` and `resetFlags` too.
void load(midiSong& song, const std::string& path);
/// As `load`, from bytes already in memory; `path` is recorded as the song's path on success.
void loadFromMemory(midiSong& song, std::span<const std::uint8_t> file, const std::string& path);
/// Reads one track chunk (no header) into the emptied song as its only, first track.
void loadTrackChunk(midiSong& song, std::span<const std::uint8_t> chunk);

/// Parses the 14-byte header into the song.
void readHeader(midiSong& song, ByteCursor& p);
/// Parses one track chunk into the track; the cursor ends after its end-of-track event.
void readTrack(midiTrack& track, ByteCursor& p);

/// Reads a song track by track, for going through a file too large to hold whole. Construction
/// reads every chunk once and keeps only what depends on all of them: the header values, the
/// extents, reset flags and measure table of the song, the log of repaired notes, the tempo changes
/// bound for the first track and the copyright notice; it raises every error that `load` raises
/// and leaves the song as `load` leaves it then. `track` reads each chunk again, in order, and
/// gives it as `load` would have left it in the track list. A format 0 file, whose one chunk is
/// split into channel tracks, is loaded whole.
///
/// The song keeps its tracks empty; its time signatures and notice exist only as long as the reader.
class TrackByTrackReader {
  public:
    TrackByTrackReader(midiSong& song, const std::string& path);
    ~TrackByTrackReader();
    TrackByTrackReader(const TrackByTrackReader&) = delete;
    TrackByTrackReader& operator=(const TrackByTrackReader&) = delete;

    /// How many tracks the song's list would hold after `load`.
    int trackListCount() const;
    /// What `midiSong::title` would give after `load`.
    std::string title() const;
    /// The track at `index` of that list; indexes must come one by one from 0. The track lives
    /// until the next call.
    const midiTrack& track(int index);

  private:
    struct Gathered;

    void gather(ByteCursor& p);
    void keepWhatOutlivesTrack(int index, std::size_t signaturesBefore);
    void dropCurrent();
    void restoreNotice(midiTrack& t) const;

    midiSong& song_;
    FileBytes file_;
    std::unique_ptr<Gathered> gathered_;
    bool wholeSong_ = false;
    std::size_t chunks_ = 0;  // where the next chunk to read again begins
    int next_ = 0;
    std::unique_ptr<midiTrack> current_;
    std::vector<anyEvent*> spareList_;  // the last track's list, whose room the next one takes
};

}  // namespace qz
