// SPDX-License-Identifier: GPL-3.0-or-later
#include "song/smf_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "song/note_pairing.h"
#include "song/populate_pages.h"

namespace qz {

namespace {

/// A copy on the heap of a meta event that reading made in the song's pool, so that it can outlive
/// the pool's blocks.
template <class Meta>
std::unique_ptr<Meta> heapCopy(const metaEvent& e) {
    auto copy = std::make_unique<Meta>(e.tick);
    copy->metaType = e.metaType;
    copy->length = e.length;
    copy->data = e.data;
    copy->sourceTrack = e.sourceTrack;
    return copy;
}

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

    /// Destroys the tempo changes collected, which no first track will take.
    void discard() { moved_.clear(); }

    /// Puts heap copies in place of the events collected, so that they outlive the song's pool.
    void moveToHeap();

private:
    std::vector<std::unique_ptr<anyEvent>> moved_;
};

void TempoMoves::moveToHeap() {
    for (auto& m : moved_) m = heapCopy<TempoEvent>(static_cast<const metaEvent&>(*m));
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

/// The reset flag of a system exclusive message whose bytes (after the status) are a reset
/// message the song recognises; 0 for any other.
std::int32_t recognisedResetFlag(const midiSong& song, std::span<const std::uint8_t> bytes) {
    if (std::ranges::equal(bytes, song.gmSystemOn.bytes))
        return kResetGm;
    if (std::ranges::equal(bytes, song.gsReset.bytes))
        return kResetGs;
    if (std::ranges::equal(bytes, song.xgSystemOn.bytes))
        return kResetXg;
    return 0;
}

/// The bytes of a system exclusive message as its `readBody` would take them from `p`; `p` moves
/// past them.
std::span<const std::uint8_t> sysexBody(ByteCursor& p) {
    const std::int32_t n = readVarLen(p);
    if (n <= 0)
        return {};
    return p.take(static_cast<std::size_t>(n));
}

/// Steps over the data of a meta event as its `readBody` would read them.
void skipMetaBody(ByteCursor& p) {
    p.byte();  // the type
    const std::int32_t length = readVarLen(p);
    if (length > 0)
        p.take(static_cast<std::size_t>(length));
}

void noteCopyright(midiSong& song, copyrightEvent* e) {
    if (song.copyrightNotice == nullptr) {
        song.copyrightNotice = e;
    } else {
        // Appended in place: a file of many copyright lines must not copy the notice each time.
        std::string addition(1, ' ');
        addition += e->text();
        song.copyrightNotice->appendText(addition);
    }
}

/// What reading keeps from one chunk to the next: tempo changes on their way to the first track,
/// and the note pairing, whose slots are set up once and left empty after each chunk.
struct ReadState {
    TempoMoves moves;
    NotePairing pairing;
    // A chunk read a second time adds nothing to what the song gathers from all its chunks (the
    // time signatures, the copyright notice): the first reading gathered it already.
    bool rereading = false;
};

/// The channel events: made in the song's pool, except the note-offs, which only end their notes
/// (pairing at once is what resolving the chunk's durations at its end would do to them).
/// Returns the event to add, or null when there is none.
std::unique_ptr<anyEvent> readChannelEvent(midiTrack& track, std::uint8_t status, std::int32_t t,
                                           ByteCursor& p, NotePairing& pairing) {
    EventPool& pool = track.song->eventPool;
    const int ch = status & 0x0F;
    track.channels |= static_cast<std::uint16_t>(1u << ch);
    switch (status & 0xF0) {
        case 0x80: {
            const std::uint8_t key = p.byte();
            p.byte();  // the release velocity
            pairing.noteOff(track, ch, key, t);
            return nullptr;
        }
        case 0x90: {
            const std::uint8_t key = p.byte();
            const std::uint8_t velocity = p.byte();
            if (track.firstNoteTick == -1)
                track.firstNoteTick = t;
            if (velocity == 0) {
                pairing.noteOff(track, ch, key, t);
                return nullptr;
            }
            std::unique_ptr<NoteOnEvent> note(pool.make<NoteOnEvent>(t, ch));
            note->key = key;
            note->velocity = velocity;
            pairing.noteOn(ch, key, track.count());
            return note;
        }
        case 0xA0: {
            std::unique_ptr<anyEvent> e(pool.make<PolyAfterEvent>(t, ch));
            e->readBody(p);
            return e;
        }
        case 0xB0: {
            std::unique_ptr<ControlChangeEvent> e(pool.make<ControlChangeEvent>(t, ch));
            e->controller = p.byte();
            e->value = p.byte();
            if (e->controller == 120 || e->controller == 123)
                pairing.soundOff(ch, t, track.count());
            return e;
        }
        case 0xC0: {
            std::unique_ptr<anyEvent> e(pool.make<ProgramChangeEvent>(t, ch));
            e->readBody(p);
            return e;
        }
        case 0xD0: {
            std::unique_ptr<anyEvent> e(pool.make<ChannelAfterTouchEvent>(t, ch));
            e->readBody(p);
            return e;
        }
        default: {
            std::unique_ptr<anyEvent> e(pool.make<PitchBendEvent>(t, ch));
            e->readBody(p);
            return e;
        }
    }
}

/// Reads one chunk; tempo changes for the first track are handed to `state.moves`.
void readTrackInto(midiTrack& track, ByteCursor& p, ReadState& state) {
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
            e = readChannelEvent(track, status, t, p, state.pairing);
            if (!e)
                continue;
        } else if (status == 0xF0 || status == 0xF7) {
            // A reset message is only noted, so it is recognised before an event is made of it:
            // an event made and destroyed would leave its place in the pool unused.
            const std::int32_t index = sysexCount++;
            ByteCursor body = p;
            if (const std::int32_t flag = recognisedResetFlag(song, sysexBody(body))) {
                p = body;
                song.resetFlags |= flag;
                continue;
            }
            std::unique_ptr<sysexEvent> sysex(song.eventPool.make<sysexEvent>(t, status, index));
            sysex->readBody(p);
            e = std::move(sysex);
        } else if (status == 0xFF && p.peek() == 0x2F) {
            // The end of the track is not kept, so no event is made of it.
            skipMetaBody(p);
            track.endTick = t;
            state.pairing.finish(track);
            track.resolved = true;
            return;
        } else if (status == 0xFF) {
            std::unique_ptr<metaEvent> meta(newMetaEvent(song.eventPool, t, p.peek()));
            meta->readBody(p);
            switch (meta->metaType) {
                case 0x02:
                    if (!state.rereading)
                        noteCopyright(song, static_cast<copyrightEvent*>(meta.get()));
                    break;
                case 0x03: track.name = meta->text(); break;
                case 0x51: tempoChange = true; break;
                case 0x58:
                    if (!state.rereading)
                        song.timeSignatures.push_back(static_cast<timeBeatEvent*>(meta.get()));
                    break;
                default: break;
            }
            e = std::move(meta);
        } else {
            p.take(systemMessageDataLength(status));
            status = previous;
            continue;
        }

        if (tempoChange && &track != song.firstTrack) {
            e->sourceTrack = 0;
            state.moves.add(std::move(e));
        } else {
            e->sourceTrack = track.number;
            track.add(e.release());
        }
    }
}

/// Every event learns its measure, beat and tick within the beat; a track read is in time order,
/// so one walk along the measure table serves it.
void setMeasurePositions(const midiSong& song, midiTrack& track) {
    MeasureCursor cursor(song);
    for (anyEvent* e : track.events) {
        if (e != nullptr)
            cursor.setMeasurePosition(*e);
    }
}

void setMeasurePositions(midiSong& song, int trackLimit) {
    const int n = std::min(trackLimit, song.trackListCount());
    for (int i = 0; i < n; ++i) setMeasurePositions(song, *song.track(i));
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
void readAndAppendTrack(midiSong& song, std::int32_t number, ByteCursor& p, ReadState& state) {
    auto track = std::make_unique<midiTrack>(&song, number);
    if (number == 0 || song.tracks.empty()) song.firstTrack = track.get();
    try {
        readTrackInto(*track, p, state);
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

void finishReading(midiSong& song, ReadState& state) {
    if (song.firstTrack != nullptr)
        state.moves.mergeInto(*song.firstTrack);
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
    const auto state = std::make_unique<ReadState>();
    readTrackInto(track, p, *state);
    if (track.song->firstTrack != nullptr && track.song->firstTrack != &track) {
        state->moves.mergeInto(*track.song->firstTrack);
    }
}

void loadFromMemory(midiSong& song, std::span<const std::uint8_t> file, const std::string& path) {
    try {
        resetForReading(song);
        ByteCursor p(file);
        readHeader(song, p);
        song.resetFlags = 0;
        const auto state = std::make_unique<ReadState>();
        for (std::int32_t i = 0; i < song.trackCount; ++i) readAndAppendTrack(song, i, p, *state);
        finishReading(song, *state);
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

/// Room for n bytes that are all read into before use, so it is not cleared first.
std::unique_ptr<std::uint8_t[]> bufferFor(std::size_t n) {
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    populatePages(buffer.get(), n);
    return buffer;
}

}  // namespace

/// The whole file in one read; a folder or a read error fails naming the file. The buffer is
/// sized from the file's size where it has one, so a large file is not copied as it grows.
FileBytes readWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) failToOpen(path, errno);
    struct stat info {};
    std::size_t capacity = std::size_t{1} << 16;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        capacity = static_cast<std::size_t>(info.st_size) + 1;  // one more to see the end at once
    }
    FileBytes bytes{bufferFor(capacity), 0};
    for (;;) {
        if (bytes.size == capacity) {
            capacity *= 2;
            auto bigger = bufferFor(capacity);
            std::memcpy(bigger.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(bigger);
        }
        const std::size_t n = std::fread(bytes.data.get() + bytes.size, 1, capacity - bytes.size, file);
        if (n == 0)
            break;
        bytes.size += n;
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) failToOpen(path, error);
    return bytes;
}

namespace {

}  // namespace

void load(midiSong& song, const std::string& path) { loadFromMemory(song, readWholeFile(path).span(), path); }

void loadTrackChunk(midiSong& song, std::span<const std::uint8_t> chunk) {
    try {
        resetForReading(song);
        ByteCursor p(chunk);
        const auto state = std::make_unique<ReadState>();
        readAndAppendTrack(song, song.trackListCount(), p, *state);
        finishReading(song, *state);
    } catch (...) {
        emptyAfterFailure(song);
        throw;
    }
}

}  // namespace qz

namespace qz {

/// What the first reading keeps for the second: the tempo changes that the first track takes, the
/// copies of the pooled events that the song refers to, and where the copyright notice began.
struct TrackByTrackReader::Gathered {
    ReadState state;
    TempoMoves firstTrackMoves;
    std::vector<std::unique_ptr<timeBeatEvent>> signatures;
    std::unique_ptr<copyrightEvent> notice;
    int noticeTrack = -1;
    std::optional<std::string> firstTrackName;
};

TrackByTrackReader::TrackByTrackReader(midiSong& song, const std::string& path)
    : song_(song), file_(readWholeFile(path)), gathered_(std::make_unique<Gathered>()) {
    try {
        resetForReading(song);
        ByteCursor p(file_.span());
        readHeader(song, p);
        song.resetFlags = 0;
        if (song.format == 0) {
            loadFromMemory(song, file_.span(), path);
            wholeSong_ = true;
            return;
        }
        chunks_ = p.offset();
        gather(p);
        song.buildMeasureTable();
        song.path = path;
    } catch (...) {
        // The tempo changes of the chunk that failed are still in the pool that is freed next.
        gathered_.reset();
        emptyAfterFailure(song);
        throw;
    }
}

TrackByTrackReader::~TrackByTrackReader() {
    if (wholeSong_)
        return;
    dropCurrent();
    gathered_.reset();
    song_.eventPool.release();
    // The song must not refer to the copies that go with the reader.
    song_.timeSignatures.clear();
    song_.copyrightNotice = nullptr;
}

int TrackByTrackReader::trackListCount() const {
    return wholeSong_ ? song_.trackListCount() : std::max<int>(song_.trackCount, 0);
}

std::string TrackByTrackReader::title() const {
    if (wholeSong_)
        return song_.title();
    return songTitle(gathered_->firstTrackName ? &*gathered_->firstTrackName : nullptr, song_.path);
}

void TrackByTrackReader::gather(ByteCursor& p) {
    Gathered& g = *gathered_;
    for (std::int32_t i = 0; i < song_.trackCount; ++i) {
        midiTrack track(&song_, i);
        track.events = std::move(spareList_);
        track.events.clear();
        if (i == 0)
            song_.firstTrack = &track;
        const std::size_t signaturesBefore = song_.timeSignatures.size();
        try {
            readTrackInto(track, p, g.state);
        } catch (...) {
            track.deleteAllEvents();
            song_.firstTrack = nullptr;
            throw;
        }
        song_.lastTick = std::max(song_.lastTick, track.endTick);
        if (track.firstNoteTick >= 0 && track.firstNoteTick < song_.firstNoteTick)
            song_.firstNoteTick = track.firstNoteTick;
        if (i == 0)
            g.firstTrackName = track.name;
        keepWhatOutlivesTrack(i, signaturesBefore);
        track.deleteAllEvents();
        spareList_ = std::move(track.events);
        song_.firstTrack = nullptr;
        song_.eventPool.reuse();
    }
    g.firstTrackMoves = std::move(g.state.moves);
}

void TrackByTrackReader::keepWhatOutlivesTrack(int index, std::size_t signaturesBefore) {
    Gathered& g = *gathered_;
    g.state.moves.moveToHeap();
    if (song_.timeSignatures.size() > signaturesBefore) {
        TimeSignatureList kept;
        for (std::size_t k = 0; k < song_.timeSignatures.size(); ++k) {
            timeBeatEvent* s = song_.timeSignatures[k];
            if (k >= signaturesBefore) {
                g.signatures.push_back(heapCopy<timeBeatEvent>(*s));
                s = g.signatures.back().get();
            }
            kept.push_back(s);
        }
        song_.timeSignatures = std::move(kept);
    }
    if (song_.copyrightNotice != nullptr && song_.copyrightNotice != g.notice.get()) {
        g.notice = heapCopy<copyrightEvent>(*song_.copyrightNotice);
        g.noticeTrack = index;
        song_.copyrightNotice = g.notice.get();
    }
}

void TrackByTrackReader::dropCurrent() {
    if (current_) {
        current_->deleteAllEvents();
        spareList_ = std::move(current_->events);
        current_.reset();
    }
    gathered_->state.moves.discard();
    song_.eventPool.reuse();
}

const midiTrack& TrackByTrackReader::track(int index) {
    if (wholeSong_)
        return *song_.track(index);
    if (index != next_)
        throw std::logic_error("tracks are read again in order");
    dropCurrent();
    Gathered& g = *gathered_;
    current_ = std::make_unique<midiTrack>(&song_, index);
    midiTrack& t = *current_;
    t.events = std::move(spareList_);
    t.events.clear();
    // Tempo changes of later tracks go to the moves, which the first track took in full already;
    // the notes left without a note-off were logged the first time.
    song_.firstTrack = index == 0 ? &t : nullptr;
    LogSink* const log = std::exchange(song_.log, nullptr);
    g.state.rereading = true;
    ByteCursor p(file_.span());
    p.take(chunks_);
    try {
        readTrackInto(t, p, g.state);
    } catch (...) {
        song_.log = log;
        song_.firstTrack = nullptr;
        throw;
    }
    chunks_ = p.offset();
    song_.log = log;
    song_.firstTrack = nullptr;
    g.state.moves.discard();
    if (index == 0)
        g.firstTrackMoves.mergeInto(t);
    if (index == g.noticeTrack)
        restoreNotice(t);
    setMeasurePositions(song_, t);
    ++next_;
    return t;
}

void TrackByTrackReader::restoreNotice(midiTrack& t) const {
    // Later copyright lines were appended to the first one of the song as they were read.
    for (anyEvent* e : t.events) {
        if (e != nullptr && e->kind() == kCopyright) {
            auto& first = static_cast<copyrightEvent&>(*e);
            first.data = gathered_->notice->data;
            first.length = gathered_->notice->length;
            return;
        }
    }
}

}  // namespace qz
