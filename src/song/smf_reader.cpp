#include "song/smf_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>

namespace qz {

namespace {

/// Tempo changes met outside the first track. They belong at their time in the first track,
/// after the events of the same tick; collecting them and merging once keeps reading linear
/// however many there are. Owns them until the merge.
class TempoMoves {
public:
    void add(std::unique_ptr<anyEvent> e) { moved_.push_back(std::move(e)); }

    /// Same result as inserting each in turn after every event of its tick: a stable merge by
    /// tick in which the first track's own events come first on equal ticks.
    void mergeInto(midiTrack& first) {
        if (moved_.empty()) return;
        std::stable_sort(moved_.begin(), moved_.end(), [](const auto& a, const auto& b) { return a->tick < b->tick; });
        first.pack();
        std::vector<anyEvent*> merged;
        merged.reserve(first.events.size() + moved_.size());
        auto own = first.events.begin();
        for (auto& m : moved_) {
            while (own != first.events.end() && (*own)->tick <= m->tick) merged.push_back(*own++);
            merged.push_back(m.release());
        }
        merged.insert(merged.end(), own, first.events.end());
        first.events = std::move(merged);
        moved_.clear();
    }

private:
    std::vector<std::unique_ptr<anyEvent>> moved_;
};

std::unique_ptr<anyEvent> newChannelEvent(std::uint8_t status, std::int32_t tick) {
    const int ch = status & 0x0F;
    switch (status & 0xF0) {
        case 0x80: return std::make_unique<NoteOffEvent>(tick, ch);
        case 0x90: return std::make_unique<NoteOnEvent>(tick, ch);
        case 0xA0: return std::make_unique<PolyAfterEvent>(tick, ch);
        case 0xB0: return std::make_unique<ControlChangeEvent>(tick, ch);
        case 0xC0: return std::make_unique<ProgramChangeEvent>(tick, ch);
        case 0xD0: return std::make_unique<ChannelAfterTouchEvent>(tick, ch);
        default: return std::make_unique<PitchBendEvent>(tick, ch);
    }
}

/// Data bytes that follow a system common or real-time status inside a track. Such bytes have no
/// place in a file; skipping them with their data keeps the rest of the track readable.
std::size_t systemMessageDataLength(std::uint8_t status) {
    switch (status) {
        case 0xF1: case 0xF3: return 1;
        case 0xF2: return 2;
        default: return 0;
    }
}

std::int32_t recognisedResetFlag(const midiSong& song, const sysexEvent& e) {
    if (e.sameBytes(song.gmSystemOn)) return kResetGm;
    if (e.sameBytes(song.gsReset)) return kResetGs;
    if (e.sameBytes(song.xgSystemOn)) return kResetXg;
    return 0;
}

void noteCopyright(midiSong& song, copyrightEvent* e) {
    if (song.copyrightNotice == nullptr) {
        song.copyrightNotice = e;
    } else {
        // Appended in place: a file of many copyright lines must not copy the notice each time.
        song.copyrightNotice->appendText(" " + e->text());
    }
}

/// Reads one chunk; tempo changes for the first track are handed to `moves`.
void readTrackInto(midiTrack& track, ByteCursor& p, TempoMoves& moves) {
    midiSong& song = *track.song;
    if (p.remaining() < 8 || std::memcmp(p.position(), "MTrk", 4) != 0) throw MidiReadError(kMessageNoTrack);
    p.take(8);  // tag and length: the events themselves say where the chunk ends

    std::int64_t tick = 0;
    std::uint8_t status = 0;
    std::int32_t sysexCount = 0;
    for (;;) {
        const std::int32_t delta = readVarLen(p);
        if (delta < 0) throw MidiReadError(kMessageBroken);
        tick += delta;
        if (tick > INT32_MAX) throw MidiReadError(kMessageBroken);
        const auto t = static_cast<std::int32_t>(tick);

        const std::uint8_t previous = status;
        status = p.byte();
        if (status < 0x80) {
            if (previous < 0x80) throw MidiReadError(kMessageChunkBroken);
            status = previous;
            p.stepBack();
        }

        std::unique_ptr<anyEvent> e;
        bool tempoChange = false;
        if (status < 0xF0) {
            e = newChannelEvent(status, t);
            e->readBody(p);
            track.channels |= static_cast<std::uint16_t>(1u << (status & 0x0F));
            if ((status & 0xF0) == 0x90 && track.firstNoteTick == -1) track.firstNoteTick = t;
        } else if (status == 0xF0 || status == 0xF7) {
            auto sysex = std::make_unique<sysexEvent>(t, status, sysexCount++);
            sysex->readBody(p);
            if (const std::int32_t flag = recognisedResetFlag(song, *sysex)) {
                song.resetFlags |= flag;
                continue;
            }
            e = std::move(sysex);
        } else if (status == 0xFF) {
            std::unique_ptr<metaEvent> meta(newMetaEvent(t, p.peek()));
            meta->readBody(p);
            switch (meta->metaType) {
                case 0x02: noteCopyright(song, static_cast<copyrightEvent*>(meta.get())); break;
                case 0x03: track.name = meta->text(); break;
                case 0x51: tempoChange = true; break;
                case 0x58: song.timeSignatures.push_back(static_cast<timeBeatEvent*>(meta.get())); break;
                default: break;
            }
            e = std::move(meta);
        } else {
            p.take(systemMessageDataLength(status));
            status = previous;
            continue;
        }

        if (e->isEndOfTrack()) {
            track.endTick = t;
            track.resolved = false;
            track.resolveDurations();
            return;
        }
        if (tempoChange && &track != song.firstTrack) {
            e->sourceTrack = 0;
            moves.add(std::move(e));
        } else {
            e->sourceTrack = track.number;
            track.add(e.release());
        }
    }
}

/// Every event learns its measure, beat and tick within the beat.
void setMeasurePositions(midiSong& song, int trackLimit) {
    const int n = std::min(trackLimit, song.trackListCount());
    for (int i = 0; i < n; ++i) {
        for (anyEvent* e : song.track(i)->events) {
            if (e != nullptr) song.setMeasurePosition(*e);
        }
    }
}

/// A format 0 file holds every channel in one track; the arrangement wants one per channel.
void splitByChannel(midiSong& song) {
    midiTrack& first = *song.track(0);
    // The channel tracks are the sixteen appended here, also when a damaged format 0 file held
    // more than one chunk.
    const int firstSplit = song.trackListCount();
    for (int n = 1; n <= 16; ++n) song.tracks.push_back(std::make_unique<midiTrack>(&song, n));
    auto channelTrack = [&](int c) -> midiTrack& { return *song.track(firstSplit + c); };
    std::int32_t lastKept = 0;
    for (anyEvent*& e : first.events) {
        if (e == nullptr) continue;
        if (e->status >= 0xF0) {
            lastKept = e->tick;
            continue;
        }
        channelTrack(channel(*e)).add(e);
        e = nullptr;
    }
    first.endTick = lastKept;
    first.pack();
    for (int c = 0; c < 16; ++c) {
        first.channels &= static_cast<std::uint16_t>(~(1u << c));
        midiTrack& split = channelTrack(c);
        if (split.count() > 0) split.channels |= static_cast<std::uint16_t>(1u << c);
    }
}

void resetForReading(midiSong& song) {
    song.lastTick = 0;
    song.firstNoteTick = 0x7FFFFFFF;
    song.copyrightNotice = nullptr;
    song.clearTracks();
    song.timeSignatures.clear();
}

/// Nothing of a failed read may stay behind: no half-read track, no list or pointer that could
/// refer to its events, and no name of a file whose song the song no longer holds (asking for that
/// file again must read it again).
void emptyAfterFailure(midiSong& song) {
    resetForReading(song);
    song.measureStarts.clear();
    song.trackCount = 0;
    song.resetFlags = 0;
    song.path.clear();
}

/// Reads a track and adds it to the song, merging its extents into the song's.
void readAndAppendTrack(midiSong& song, std::int32_t number, ByteCursor& p, TempoMoves& moves) {
    auto track = std::make_unique<midiTrack>(&song, number);
    if (number == 0 || song.tracks.empty()) song.firstTrack = track.get();
    try {
        readTrackInto(*track, p, moves);
    } catch (...) {
        track->deleteAllEvents();
        if (song.firstTrack == track.get()) song.firstTrack = nullptr;
        throw;
    }
    song.lastTick = std::max(song.lastTick, track->endTick);
    if (track->firstNoteTick >= 0 && track->firstNoteTick < song.firstNoteTick) {
        song.firstNoteTick = track->firstNoteTick;
    }
    song.tracks.push_back(std::move(track));
}

void finishReading(midiSong& song, TempoMoves& moves) {
    if (song.firstTrack != nullptr) moves.mergeInto(*song.firstTrack);
    song.buildMeasureTable();
    setMeasurePositions(song, song.trackCount);
    if (song.format == 0 && !song.tracks.empty()) splitByChannel(song);
}

}  // namespace

void readHeader(midiSong& song, ByteCursor& p) {
    if (p.remaining() < 4 || std::memcmp(p.position(), "MThd", 4) != 0) throw MidiReadError(kMessageNoHeader);
    p.take(4);
    if (p.remaining() < 4 || p.bigEndian(4) != 6) throw MidiReadError(kMessageHeaderLength);
    song.format = static_cast<std::int16_t>(p.bigEndian(2));
    if (song.format > 1) throw MidiReadError(kMessageFormat2);
    song.trackCount = static_cast<std::int16_t>(p.bigEndian(2));
    song.division = static_cast<std::uint16_t>(p.bigEndian(2));
}

void readTrack(midiTrack& track, ByteCursor& p) {
    TempoMoves moves;
    readTrackInto(track, p, moves);
    if (track.song->firstTrack != nullptr && track.song->firstTrack != &track) {
        moves.mergeInto(*track.song->firstTrack);
    }
}

void loadFromMemory(midiSong& song, std::span<const std::uint8_t> file, const std::string& path) {
    try {
        resetForReading(song);
        ByteCursor p(file);
        readHeader(song, p);
        song.resetFlags = 0;
        TempoMoves moves;
        for (std::int32_t i = 0; i < song.trackCount; ++i) readAndAppendTrack(song, i, p, moves);
        finishReading(song, moves);
        song.path = path;
    } catch (...) {
        emptyAfterFailure(song);
        throw;
    }
}

namespace {

[[noreturn]] void failToOpen(const std::string& path, int error) {
    throw MidiReadError("Cannot open file \"" + path + "\". " + std::strerror(error) + ".");
}

/// The whole file in one read; a folder or a read error fails naming the file.
std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) failToOpen(path, errno);
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) failToOpen(path, error);
    return bytes;
}

}  // namespace

void load(midiSong& song, const std::string& path) { loadFromMemory(song, readWholeFile(path), path); }

void loadTrackChunk(midiSong& song, std::span<const std::uint8_t> chunk) {
    try {
        resetForReading(song);
        ByteCursor p(chunk);
        TempoMoves moves;
        readAndAppendTrack(song, song.trackListCount(), p, moves);
        finishReading(song, moves);
    } catch (...) {
        emptyAfterFailure(song);
        throw;
    }
}

}  // namespace qz
