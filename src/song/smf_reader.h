// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "song/byte_cursor.h"
#include "song/song.h"

namespace qz {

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

}  // namespace qz
