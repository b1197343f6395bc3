// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The song: the root of the core (song, vocab, arrange, jukebox), which has no Qt and no windows.
//
// Errors in the core: a file that cannot be read or written, or a bad input file, raises an
// exception carrying the fixed English message to show (`MidiReadError`, `FileWriteError`,
// `ListFileError`, ...); operations whose integer results the program relies on keep them, and
// problems that reading repairs go to the log (`LogSink`). Nothing here prints or shows anything.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song/event_pool.h"
#include "song/events.h"
#include "song/track.h"

namespace qz {

class LogSink;

/// Beats per measure and ticks per beat.
struct MeterAt {
    int beatsPerMeasure;
    std::int32_t ticksPerBeat;
};

/// Measure position of a tick, every value counted from 0.
struct MeasurePosition {
    std::int32_t measure;
    std::int32_t beat;
    std::int32_t beatTick;
};

/// The time signatures in reading order (track by track, so not sorted by tick). Refers only.
/// It keeps the running maximum of the ticks so that "the last entry of the leading run not later
/// than t" is a binary search instead of a walk.
class TimeSignatureList {
public:
    void push_back(timeBeatEvent* e);
    void clear();
    std::size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }
    timeBeatEvent* operator[](std::size_t i) const { return events_[i]; }
    /// The last entry of the leading run whose ticks are not greater than t; nullptr if none.
    timeBeatEvent* lastAtOrBefore(std::int32_t t) const;
    /// The first tick after t at which `lastAtOrBefore` gives another entry; INT64_MAX if none.
    std::int64_t nextChangeAfter(std::int64_t t) const;
    /// How many entries the walk of `lastAtOrBefore` passes for t (the last of them is its
    /// answer), found from `from` on when t is at least the tick `from` was found for.
    std::size_t passedBy(std::int32_t t, std::size_t from = 0) const;
    /// The largest tick among the entries 0 to i.
    std::int32_t runningMaxTick(std::size_t i) const { return runningMaxTick_[i]; }

  private:
    std::vector<timeBeatEvent*> events_;
    std::vector<std::int32_t> runningMaxTick_;
};

class midiSong;

/// Measure positions of ticks met in rising order, as a track holds them: each one is found from
/// where the last one was instead of by a search of the whole measure table, so walking a track
/// costs little more than its length. A tick before the last one is searched for afresh. Gives
/// exactly what `midiSong::tickToMeasure` gives; the song must not change meanwhile.
class MeasureCursor {
  public:
    explicit MeasureCursor(const midiSong& song) : song_(song) {}
    MeasurePosition at(std::int32_t t);
    void setMeasurePosition(anyEvent& e);

  private:
    void moveTo(std::int32_t t);

    const midiSong& song_;
    // The ticks from `from_` up to `until_` share the counts below and so the meter; a tick
    // outside moves the cursor. Empty until the first tick.
    std::int64_t from_ = 1;
    std::int64_t until_ = 0;
    std::size_t measuresPassed_ = 0;
    std::size_t signaturesPassed_ = 0;
    MeterAt meter_{};
};

/// The one song of the file in use: its tracks and the file's header values.
class midiSong {
public:
    midiSong();
    virtual ~midiSong();
    midiSong(const midiSong&) = delete;
    midiSong& operator=(const midiSong&) = delete;

    /// Writes the song as a Standard MIDI File (format 0 merged into one chunk, else format 1).
    virtual void write(ByteSink& out);

    int trackListCount() const { return static_cast<int>(tracks.size()); }
    midiTrack* track(int index) const { return tracks[static_cast<std::size_t>(index)].get(); }

    /// Destroys every track with its events and removed events, then empties the track list and
    /// frees the event pool.
    void clearTracks();
    void buildMeasureTable();
    MeterAt timeSignatureAt(std::int32_t t) const;
    MeasurePosition tickToMeasure(std::int32_t t) const;
    /// Stores the event's measure, beat and tick within the beat, from its tick.
    void setMeasurePosition(anyEvent& e) const;
    /// Tempo (microseconds per quarter note) in force at tick t, from track 0; 500000 by default.
    std::int32_t tempoAt(std::int32_t t);
    /// Name of track 0, or the file name without folder and extension when it has none.
    std::string title() const;
    /// The first track whose list holds this very event; nullptr when none does.
    midiTrack* trackOfEvent(const anyEvent* e) const;

    /// Where reading puts the song's events; declared before the tracks, which hold them.
    EventPool eventPool;

    std::int32_t lastTick = 0;
    std::int32_t firstNoteTick = 0;
    std::int16_t format = 0;
    std::uint16_t division = 480;  // ticks per quarter note
    std::vector<std::unique_ptr<midiTrack>> tracks;
    midiTrack* firstTrack = nullptr;  // not owned
    TimeSignatureList timeSignatures;
    std::int16_t trackCount = 0;
    sysexEvent gmSystemOn;
    sysexEvent xgSystemOn;
    sysexEvent gsReset;
    copyrightEvent* copyrightNotice = nullptr;  // not owned
    std::int32_t tempoNow = 500000;
    std::int32_t resetFlags = 0;  // 1 General MIDI on, 2 GS reset, 4 XG on
    std::vector<std::int32_t> measureStarts;
    std::string path;

    /// Receives the notes whose note-off was not found; may be null (nothing is reported).
    LogSink* log = nullptr;

  private:
    friend class MeasureCursor;
    /// The position of t given how many measure starts are not later than it and the meter in
    /// force at it.
    MeasurePosition positionOf(std::int32_t t, std::size_t measuresPassed,
                               const MeterAt& meter) const;
    /// The meter of the time signature that the walk of `timeSignatureAt` stops at.
    MeterAt meterOf(std::size_t signaturesPassed) const;
};

/// A song's title: the name of its first track, or the file name without folder and extension
/// when that track keeps the name it was given ("Track0") or there is no track.
std::string songTitle(const std::string* firstTrackName, const std::string& path);

/// Reset-flag bits.
inline constexpr std::int32_t kResetGm = 1;
inline constexpr std::int32_t kResetGs = 2;
inline constexpr std::int32_t kResetXg = 4;

}  // namespace qz
