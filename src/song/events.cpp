// SPDX-License-Identifier: GPL-3.0-or-later
#include "song/events.h"

#include <algorithm>
#include <atomic>

#include "song/byte_cursor.h"

namespace qz {

namespace {

// Relaxed order: the counter needs only its own atomicity, as nothing else is published through
// it.
std::atomic<std::int32_t> eventSerialCounter{0};

// Holds a value to low..127, the range of a MIDI data byte.
std::uint8_t clampToByte(int v, int low) { return static_cast<std::uint8_t>(std::clamp(v, low, 127)); }

// The message's upper nibble with the channel's lower four bits: 0x90 on channel 3 gives 0x93, and
// channel 17 wraps to 1.
std::uint8_t channelStatus(std::uint8_t message, int channel) {
    return static_cast<std::uint8_t>(message | (channel & 0x0F));
}

}  // namespace

// After 2^31 serials the values continue from the most negative one.
std::int32_t nextEventSerial() {
    // Wraps like the 32-bit counter it stands for instead of overflowing.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(eventSerialCounter.fetch_add(1, std::memory_order_relaxed)));
}

// A negative tick is stored as 0.
anyEvent::anyEvent(std::int32_t t, std::uint8_t s)
    : tick(std::max(t, 0)), serial(nextEventSerial()), status(s) {}

std::string anyEvent::Describe() const {
    TextBuffer out;
    describeTo(out);
    return out.str();
}

NoteOnEvent::NoteOnEvent(std::int32_t t, int ch) : MIDIEvent(t, channelStatus(0x90, ch)) {}

// Clearing bit 0x10 turns 0x93 into 0x83, the same channel's note-off.
void NoteOnEvent::readBody(ByteCursor& p) {
    key = p.byte();
    velocity = p.byte();
    // A note-on of velocity 0 is a note-off and is stored with the note-off status.
    if (velocity == 0) status &= static_cast<std::uint8_t>(~0x10);
}

void NoteOnEvent::writeBody(ByteSink& out) const {
    out.push_back(key);
    out.push_back(velocity);
}

void NoteOnEvent::setKey(int k) { key = clampToByte(k, 0); }
void NoteOnEvent::setVelocity(int v) { velocity = clampToByte(v, 0); }
// Never below 1, so the note keeps sounding rather than reading as a note-off.
void NoteOnEvent::setSoundingVelocity(int v) { velocity = clampToByte(v, 1); }

NoteOffEvent::NoteOffEvent(std::int32_t t, int ch) : NoteOnEvent(t, ch) {}

void NoteOffEvent::readBody(ByteCursor& p) {
    key = p.byte();
    p.byte();  // the release velocity has no use in a music box
    velocity = 0;
}

// Shares the key and velocity fields, the velocity holding the pressure; only the status differs.
PolyAfterEvent::PolyAfterEvent(std::int32_t t, int ch) : NoteOnEvent(t, ch) { status = channelStatus(0xA0, ch); }

void PolyAfterEvent::readBody(ByteCursor& p) {
    key = p.byte();
    velocity = p.byte();
}

ControlChangeEvent::ControlChangeEvent(std::int32_t t, int ch) : MIDIEvent(t, channelStatus(0xB0, ch)) {}

void ControlChangeEvent::readBody(ByteCursor& p) {
    controller = p.byte();
    value = p.byte();
}

void ControlChangeEvent::writeBody(ByteSink& out) const {
    out.push_back(controller);
    out.push_back(value);
}

void ControlChangeEvent::setController(int c) { controller = clampToByte(c, 0); }
void ControlChangeEvent::setValue(int v) { value = clampToByte(v, 0); }

ProgramChangeEvent::ProgramChangeEvent(std::int32_t t, int ch) : MIDIEvent(t, channelStatus(0xC0, ch)) {}

void ProgramChangeEvent::readBody(ByteCursor& p) { program = p.byte(); }
void ProgramChangeEvent::writeBody(ByteSink& out) const { out.push_back(program); }

ChannelAfterTouchEvent::ChannelAfterTouchEvent(std::int32_t t, int ch) : MIDIEvent(t, channelStatus(0xD0, ch)) {}

void ChannelAfterTouchEvent::readBody(ByteCursor& p) { pressure = p.byte(); }
void ChannelAfterTouchEvent::writeBody(ByteSink& out) const { out.push_back(pressure); }

PitchBendEvent::PitchBendEvent(std::int32_t t, int ch) : MIDIEvent(t, channelStatus(0xE0, ch)) {}

// Low seven bits first: 0x00 then 0x40 gives 8192, the centre.
void PitchBendEvent::readBody(ByteCursor& p) {
    const int lsb = p.byte();
    const int msb = p.byte();
    // Not masked: a stray status-like byte in the data gives a value beyond 14 bits, as read.
    bend = static_cast<std::int16_t>(lsb + 128 * msb);
}

// Splits the value back into two seven-bit groups, low first; bits above the fourteenth are
// dropped.
void PitchBendEvent::writeBody(ByteSink& out) const {
    out.push_back(static_cast<std::uint8_t>(bend & 0x7F));
    out.push_back(static_cast<std::uint8_t>((bend >> 7) & 0x7F));
}

metaEvent::metaEvent(std::int32_t t, std::uint8_t type) : anyEvent(t, 0xFF), metaType(type) {}

// The type byte, a variable-length count, then that many bytes; a count past the buffer's end
// raises MidiReadError, and a zero or negative one leaves data unchanged.
void metaEvent::readBody(ByteCursor& p) {
    metaType = p.byte();
    length = readVarLen(p);
    if (length > 0) {
        auto bytes = p.take(static_cast<std::size_t>(length));
        data.assign(bytes.begin(), bytes.end());
    }
}

void metaEvent::writeBody(ByteSink& out) const {
    out.push_back(metaType);
    // Only the bytes that length and data both cover are written, so the count written matches the
    // bytes that follow.
    const std::size_t n = dataSize();
    writeVarLen(out, static_cast<std::int32_t>(n));
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
}

// The smaller of length and the stored bytes: length 5 with 3 bytes stored gives 3, and a length
// of 0 or below gives 0.
std::size_t metaEvent::dataSize() const {
    return length <= 0 ? 0 : std::min(static_cast<std::size_t>(length), data.size());
}

std::string metaEvent::dataAsCharacters() const {
    return std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(dataSize()));
}

std::string metaEvent::text() const {
    std::string out;
    for (std::size_t i = 0; i < dataSize(); ++i) {
        out += std::to_string(data[i]);
        out += ' ';
    }
    return out;
}

void metaEvent::appendText(const std::string& s) {
    // Bytes beyond length are dropped first, so the text follows what the event actually holds.
    data.resize(dataSize());
    data.insert(data.end(), s.begin(), s.end());
    length = static_cast<std::int32_t>(data.size());
}

void metaEvent::setText(const std::string& s) {
    data.assign(s.begin(), s.end());
    length = static_cast<std::int32_t>(data.size());
}

int timeBeatEvent::numerator() const { return dataSize() >= 1 ? data[0] : 0; }

// The byte is a power of two: 3 gives 8; beyond 30 the shift would leave int's range, so 0 is
// returned, as for a missing byte.
int timeBeatEvent::denominator() const {
    if (dataSize() < 2 || data[1] > 30) return 0;
    return 1 << data[1];
}

TempoEvent::TempoEvent(std::int32_t t, std::int32_t microsecondsPerQuarter) : metaEvent(t, 0x51) {
    length = 3;
    data.assign(3, 0);
    setTempo(microsecondsPerQuarter);
}

std::int32_t TempoEvent::tempo() const {
    std::uint32_t v = 0;
    // Big-endian over the stored bytes: 07 A1 20 gives 500000; a value of 0 falls back to 500000,
    // a quarter note every half second.
    for (std::size_t i = 0; i < dataSize(); ++i) v = (v << 8) | data[i];
    const auto t = static_cast<std::int32_t>(v);
    return t == 0 ? 500000 : t;
}

// Keeps the low 24 bits big-endian in the first three bytes: 600000 is 0x0927C0, stored 09 27 C0;
// longer data keeps its extra bytes.
void TempoEvent::setTempo(std::int32_t v) {
    if (data.size() < 3) data.resize(3, 0);
    if (length < 3) length = 3;
    const auto u = static_cast<std::uint32_t>(v);
    data[0] = static_cast<std::uint8_t>(u >> 16);
    data[1] = static_cast<std::uint8_t>(u >> 8);
    data[2] = static_cast<std::uint8_t>(u);
}

sysexEvent::sysexEvent(std::int32_t t, std::uint8_t s, std::int32_t i) : anyEvent(t, s), index(i) {}

// Appends to bytes already held rather than replacing them; a count of zero or below reads nothing
// more.
void sysexEvent::readBody(ByteCursor& p) {
    const std::int32_t n = readVarLen(p);
    if (n <= 0) return;
    auto body = p.take(static_cast<std::size_t>(n));
    bytes.insert(bytes.end(), body.begin(), body.end());
}

void sysexEvent::writeBody(ByteSink& out) const {
    writeVarLen(out, static_cast<std::int32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

int sysexEvent::manufacturer() const { return bytes.empty() ? -1 : bytes[0]; }

std::int32_t sysexEvent::address() const {
    // Three bytes read as one big-endian number from offset first, or -1 when the message is too
    // short.
    auto at = [this](std::size_t first) {
        if (bytes.size() < first + 3) return -1;
        return (bytes[first] << 16) + (bytes[first + 1] << 8) + bytes[first + 2];
    };
    // Only two manufacturer ids carry an address, at different offsets; any other, or an empty
    // message, gives -1.
    switch (manufacturer()) {
        case 0x43: return at(3);
        case 0x41: return at(4);
        default: return -1;
    }
}

// The heap counterpart of the pool's newMetaEvent: the same choice of class, made with new.
metaEvent* newMetaEvent(std::int32_t tick, std::uint8_t metaType) {
    return makeMetaEventOfType(tick, metaType, []<class Type>(Type, auto... args) -> metaEvent* {
        return new typename Type::type(args...);
    });
}

// Seven bits per byte, most significant group first, while the high bit is set: 0x81 0x00 gives
// 128; running out of bytes raises MidiReadError.
std::int32_t readVarLen(ByteCursor& p) {
    std::uint32_t value = 0;
    std::uint8_t b = 0;
    do {
        b = p.byte();
        value = (value << 7) | (b & 0x7Fu);
    } while (b & 0x80);
    return static_cast<std::int32_t>(value);
}

void writeVarLen(ByteSink& out, std::int32_t value) {
    // A negative value goes out as a single byte of its low seven bits.
    if (value < 0) {
        out.push_back(static_cast<std::uint8_t>(value & 0x7F));
        return;
    }
    // At most four groups, 28 bits: 128 splits into groups 0 and 1 and goes out as 0x81 0x00,
    // every group but the last flagged with 0x80.
    auto v = static_cast<std::uint32_t>(value) & 0x0FFFFFFFu;
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0 && n < 4);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

}  // namespace qz
