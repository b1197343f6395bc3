// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The event class tree of a song. Every event is a heap object with its absolute tick, its
// status byte and its data; the rest of the program switches on `kind()`.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "song/text_buffer.h"

namespace qz {

class ByteCursor;

/// Where written bytes go: writers fill memory and save it in one piece.
using ByteSink = std::vector<std::uint8_t>;

/// Kind codes returned by `anyEvent::kind`. There is no code 12.
enum EventKind : int {
    kAnyEvent = 0,
    kMidiEvent = 1,
    kMeta = 2,
    kSysex = 3,
    kChannelAfterTouch = 4,
    kControlChange = 5,
    kNoteOn = 6,   // a sounding note: note-on with velocity above 0
    kNoteOff = 7,  // note-on with velocity 0, or any NoteOffEvent
    kPolyAfter = 8,
    kPitchBend = 9,
    kProgramChange = 10,
    kCopyright = 11,
    kTrackName = 13,
    kTempo = 14,
    kTimeSignature = 15,
};

/// Program-wide creation counter; each event constructor takes its value and increments it.
/// Never reset, so a later-created event sorts after an older one of the same tick.
std::int32_t nextEventSerial();

class anyEvent {
public:
    anyEvent(std::int32_t tick, std::uint8_t status);
    virtual ~anyEvent() = default;
    anyEvent(const anyEvent&) = delete;
    anyEvent& operator=(const anyEvent&) = delete;

    /// Parses the data bytes that follow the status byte; the cursor ends after the last one.
    virtual void readBody(ByteCursor& p) = 0;
    /// Writes the data bytes (no delta time, no status byte).
    virtual void writeBody(ByteSink& out) const = 0;
    /// One-line description for the log.
    std::string Describe() const;
    /// Appends the text of `Describe` to `out`: a long listing is written into one buffer instead
    /// of a string for every event.
    virtual void describeTo(TextBuffer& out) const = 0;
    virtual bool isEndOfTrack() const { return false; }
    virtual int kind() const { return kAnyEvent; }

    // `status` comes last, so that the one-byte fields of a subclass fill the space behind it:
    // a note takes 40 bytes instead of 48, which counts in a song of a million events.
    std::int32_t tick;         // ticks from the start of the song, never negative
    std::int32_t measure = 0;  // counted from 0, filled by the song
    std::int32_t beat = 0;
    std::int32_t beatTick = 0;
    std::int32_t sourceTrack = 0;  // -1: owned by the work list that holds it
    std::int32_t serial;
    std::uint8_t status;
};

/// Channel number 0-15 of a channel message, -1 for system and meta events.
inline int channel(const anyEvent& e) {
    return e.status < 0xF0 ? e.status & 0x0F : -1;
}

/// The one time order of events: by tick, then by creation serial. Returns -1, 0 or 1.
inline int compareEvents(const anyEvent& a, const anyEvent& b) {
    if (a.tick != b.tick)
        return a.tick < b.tick ? -1 : 1;
    if (a.serial != b.serial)
        return a.serial < b.serial ? -1 : 1;
    return 0;
}
/// Strict weak order form of `compareEvents` for the standard algorithms.
inline bool eventLess(const anyEvent* a, const anyEvent* b) { return compareEvents(*a, *b) < 0; }

class MIDIEvent : public anyEvent {
public:
    MIDIEvent(std::int32_t tick, std::uint8_t status) : anyEvent(tick, status) {}
    void readBody(ByteCursor&) override {}
    void writeBody(ByteSink&) const override {}
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kMidiEvent; }
};

class NoteOnEvent : public MIDIEvent {
public:
    NoteOnEvent(std::int32_t tick, int channel);
    void readBody(ByteCursor& p) override;
    void writeBody(ByteSink& out) const override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return velocity == 0 ? kNoteOff : kNoteOn; }

    int getKey() const { return key; }
    int getVelocity() const { return velocity; }
    void setKey(int k);                   // clamped to 0..127
    void setVelocity(int v);              // clamped to 0..127
    void setSoundingVelocity(int v);      // clamped to 1..127, so the note stays a note
    std::int32_t getDuration() const { return duration; }
    void setDuration(std::int32_t d) { duration = d; }

    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    std::int32_t duration = 0;  // ticks, set by the note-off pairing
};

class NoteOffEvent : public NoteOnEvent {
public:
    NoteOffEvent(std::int32_t tick, int channel);
    void readBody(ByteCursor& p) override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kNoteOff; }
};

/// Polyphonic key pressure; `velocity` holds the pressure.
class PolyAfterEvent : public NoteOnEvent {
public:
    PolyAfterEvent(std::int32_t tick, int channel);
    void readBody(ByteCursor& p) override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kPolyAfter; }
};

class ControlChangeEvent : public MIDIEvent {
public:
    ControlChangeEvent(std::int32_t tick, int channel);
    void readBody(ByteCursor& p) override;
    void writeBody(ByteSink& out) const override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kControlChange; }
    void setController(int c);  // clamped to 0..127
    void setValue(int v);       // clamped to 0..127

    std::uint8_t controller = 0;
    std::uint8_t value = 0;
};

class ProgramChangeEvent : public MIDIEvent {
public:
    ProgramChangeEvent(std::int32_t tick, int channel);
    void readBody(ByteCursor& p) override;
    void writeBody(ByteSink& out) const override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kProgramChange; }
    void setProgram(int p) { program = static_cast<std::uint8_t>(p); }  // not clamped

    std::uint8_t program = 0;
};

class ChannelAfterTouchEvent : public MIDIEvent {
public:
    ChannelAfterTouchEvent(std::int32_t tick, int channel);
    void readBody(ByteCursor& p) override;
    void writeBody(ByteSink& out) const override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kChannelAfterTouch; }

    std::uint8_t pressure = 0;
};

class PitchBendEvent : public MIDIEvent {
public:
    PitchBendEvent(std::int32_t tick, int channel);
    void readBody(ByteCursor& p) override;
    void writeBody(ByteSink& out) const override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kPitchBend; }
    /// Bend relative to the centre, -8192 to 8191 for valid data.
    int signedBend() const { return bend - 8192; }

    std::int16_t bend = 8192;  // 14-bit value, 8192 the centre
};

class metaEvent : public anyEvent {
public:
    metaEvent(std::int32_t tick, std::uint8_t metaType);
    void readBody(ByteCursor& p) override;
    void writeBody(ByteSink& out) const override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kMeta; }
    /// The data as text: characters for copyright and track names, decimal bytes otherwise.
    virtual std::string text() const;
    void setText(const std::string& s);
    /// Adds characters after the data (a notice that grows with every copyright line read).
    void appendText(const std::string& s);
    /// The first `length` data bytes that exist (never more than are stored).
    std::size_t dataSize() const;

    std::uint8_t metaType;
    std::int32_t length = 0;
    std::vector<std::uint8_t> data;

protected:
    std::string dataAsCharacters() const;
};

class seqNumEvent : public metaEvent {
public:
    explicit seqNumEvent(std::int32_t tick) : metaEvent(tick, 0x00) {}
    void describeTo(TextBuffer& out) const override;
};
class textEvent : public metaEvent {
public:
    explicit textEvent(std::int32_t tick) : metaEvent(tick, 0x01) {}
    void describeTo(TextBuffer& out) const override;
};
class copyrightEvent : public metaEvent {
public:
    explicit copyrightEvent(std::int32_t tick) : metaEvent(tick, 0x02) {}
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kCopyright; }
    std::string text() const override { return dataAsCharacters(); }
};
class trackNameEvent : public metaEvent {
public:
    explicit trackNameEvent(std::int32_t tick) : metaEvent(tick, 0x03) {}
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kTrackName; }
    std::string text() const override { return dataAsCharacters(); }
};
class instNameEvent : public metaEvent {
public:
    explicit instNameEvent(std::int32_t tick) : metaEvent(tick, 0x04) {}
    void describeTo(TextBuffer& out) const override;
};
class lyricEvent : public metaEvent {
public:
    explicit lyricEvent(std::int32_t tick) : metaEvent(tick, 0x05) {}
    void describeTo(TextBuffer& out) const override;
};
class MarkerEvent : public metaEvent {
public:
    explicit MarkerEvent(std::int32_t tick) : metaEvent(tick, 0x06) {}
    void describeTo(TextBuffer& out) const override;
};
class queuePointEvent : public metaEvent {
public:
    explicit queuePointEvent(std::int32_t tick) : metaEvent(tick, 0x07) {}
    void describeTo(TextBuffer& out) const override;
};
class trackEndEvent : public metaEvent {
public:
    explicit trackEndEvent(std::int32_t tick) : metaEvent(tick, 0x2F) {}
    void describeTo(TextBuffer& out) const override;
    bool isEndOfTrack() const override { return true; }
};
class SMPTEOffsetEvent : public metaEvent {
public:
    explicit SMPTEOffsetEvent(std::int32_t tick) : metaEvent(tick, 0x54) {}
    void describeTo(TextBuffer& out) const override;
};
class timeBeatEvent : public metaEvent {
public:
    explicit timeBeatEvent(std::int32_t tick) : metaEvent(tick, 0x58) {}
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kTimeSignature; }
    /// Beats per measure; 0 when the event holds no data (callers treat 0 as no signature).
    int numerator() const;
    /// Beat note value (2 to the power of the second byte); 0 when that byte is missing or the
    /// power would not fit.
    int denominator() const;
};
class keyEvent : public metaEvent {
public:
    explicit keyEvent(std::int32_t tick) : metaEvent(tick, 0x59) {}
    void describeTo(TextBuffer& out) const override;
};
class TempoEvent : public metaEvent {
public:
    /// Tempo in microseconds per quarter note, stored as three big-endian data bytes.
    TempoEvent(std::int32_t tick, std::int32_t microsecondsPerQuarter);
    /// Used by the reader, which fills the data itself.
    explicit TempoEvent(std::int32_t tick) : metaEvent(tick, 0x51) {}
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kTempo; }
    /// Microseconds per quarter note; 500000 when there are no data or they read as 0.
    std::int32_t tempo() const;
    void setTempo(std::int32_t v);
};

class sysexEvent : public anyEvent {
public:
    sysexEvent(std::int32_t tick, std::uint8_t status, std::int32_t index);
    void readBody(ByteCursor& p) override;
    void writeBody(ByteSink& out) const override;
    void describeTo(TextBuffer& out) const override;
    int kind() const override { return kSysex; }

    /// First byte after the status, or -1 when there are none.
    int manufacturer() const;
    /// Parameter address of a Yamaha (0x43) or Roland (0x41) message; -1 for any other maker and
    /// for a message too short to hold the address.
    std::int32_t address() const;
    bool sameBytes(const sysexEvent& other) const { return bytes == other.bytes; }

    std::vector<std::uint8_t> bytes;  // after the status byte, normally ending with 0xF7
    std::int32_t index;               // ordinal among the track's system exclusive messages
};

/// Creates the meta event class for a meta type (a plain `metaEvent` for types without one).
metaEvent* newMetaEvent(std::int32_t tick, std::uint8_t metaType);

/// Calls `make(std::type_identity<Class>{}, tick)` with the meta event class of the type, or
/// `make(std::type_identity<metaEvent>{}, tick, metaType)` for a type without a class of its own.
template <class Make>
metaEvent* makeMetaEventOfType(std::int32_t tick, std::uint8_t metaType, Make make) {
    switch (metaType) {
        case 0x00:
            return make(std::type_identity<seqNumEvent>{}, tick);
        case 0x01:
            return make(std::type_identity<textEvent>{}, tick);
        case 0x02:
            return make(std::type_identity<copyrightEvent>{}, tick);
        case 0x03:
            return make(std::type_identity<trackNameEvent>{}, tick);
        case 0x04:
            return make(std::type_identity<instNameEvent>{}, tick);
        case 0x05:
            return make(std::type_identity<lyricEvent>{}, tick);
        case 0x06:
            return make(std::type_identity<MarkerEvent>{}, tick);
        case 0x07:
            return make(std::type_identity<queuePointEvent>{}, tick);
        case 0x2F:
            return make(std::type_identity<trackEndEvent>{}, tick);
        case 0x51:
            return make(std::type_identity<TempoEvent>{}, tick);
        case 0x54:
            return make(std::type_identity<SMPTEOffsetEvent>{}, tick);
        case 0x58:
            return make(std::type_identity<timeBeatEvent>{}, tick);
        case 0x59:
            return make(std::type_identity<keyEvent>{}, tick);
        default:
            return make(std::type_identity<metaEvent>{}, tick, metaType);
    }
}

/// Reads a variable-length quantity of any number of bytes; the value wraps to 32 bits.
std::int32_t readVarLen(ByteCursor& p);
/// Writes 0 to 0x0FFFFFFF as a variable-length quantity; a negative value as one byte (v & 0x7F).
void writeVarLen(ByteSink& out, std::int32_t value);

}  // namespace qz
