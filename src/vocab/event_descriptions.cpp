// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/event_descriptions.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "vocab/midi_names.h"
#include "vocab/text_format.h"
#include "vocab/xg_parameter_names.h"

namespace qz {

namespace {

constexpr int kYamaha = 0x43;

std::span<const std::uint8_t> storedData(const metaEvent& e) {
    return {e.data.data(), e.dataSize()};
}

std::string_view storedCharacters(const metaEvent& e) {
    return {reinterpret_cast<const char*>(e.data.data()), e.dataSize()};
}

/// Data byte i of a meta event; a byte that the event does not hold reads as 0, so a short
/// event is still described without reading past its data.
int dataByte(const metaEvent& e, std::size_t i) {
    return i < e.dataSize() ? e.data[i] : 0;
}

/// The data bytes as one big-endian number; bytes beyond the fourth shift the first ones out.
std::uint32_t bigEndianData(const metaEvent& e) {
    std::uint32_t value = 0;
    for (const std::uint8_t b : storedData(e)) value = value * 256 + b;
    return value;
}

/// Writes v (below 10 to the power n) as exactly n digits, zeros in front.
void writeDigits(char* p, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

/// "%<n>.<n>d" of a value known to have at most n digits: the common fields of a listing of a
/// million events, written without the general conversion's sign and padding work.
void appendDigits(TextBuffer& out, std::uint32_t v, int n) {
    writeDigits(out.room(static_cast<std::size_t>(n)), v, n);
    out.commit(static_cast<std::size_t>(n));
}

void appendBetweenBrackets(TextBuffer& out, std::string_view label, const metaEvent& e) {
    out.append(label);
    out.append('<');
    out.append(storedCharacters(e));
    out.append('>');
}

void appendChannelPrefix(TextBuffer& out, const MIDIEvent& e) {
    out.append("Chn = ");
    appendDigits(out, (e.status & 0x0Fu) + 1, 2);
    out.append(' ');
}

/// "<label>%3d <label2>%3d " as the key and velocity of the note classes print them.
void appendKeyAndVelocity(TextBuffer& out, std::string_view label, const NoteOnEvent& e) {
    out.append(label);
    appendDecimal(out, e.key, 3);
    out.append(" Vel = ");
    appendDecimal(out, e.velocity, 3);
    out.append(' ');
}

}  // namespace

std::string TimeStampText(const anyEvent& e) {
    TextBuffer out;
    appendTimeStamp(out, e);
    return out.str();
}

void appendTimeStamp(TextBuffer& out, const anyEvent& e) {
    // Every event of a listing has one, nearly always of three fields of fixed width: written at
    // once, that is a quarter of the cost of three conversions.
    const std::int64_t measure = e.measure + 1LL;
    const std::int64_t beat = e.beat + 1LL;
    if (measure >= 0 && measure < 10000 && beat >= 0 && beat < 100 && e.beatTick >= 0 &&
        e.beatTick < 1000) {
        const int measureDigits = measure < 1000 ? 3 : 4;
        char* p = out.room(12);
        writeDigits(p, static_cast<std::uint32_t>(measure), measureDigits);
        p += measureDigits;
        p[0] = ':';
        writeDigits(p + 1, static_cast<std::uint32_t>(beat), 2);
        p[3] = ':';
        writeDigits(p + 4, static_cast<std::uint32_t>(e.beatTick), 3);
        p[7] = ' ';
        out.commit(static_cast<std::size_t>(measureDigits) + 8);
        return;
    }
    // Widened so that a position at the very end of the integer range still prints.
    appendDecimal(out, e.measure + 1LL, 3, 3);
    out.append(':');
    appendDecimal(out, e.beat + 1LL, 2, 2);
    out.append(':');
    appendDecimal(out, e.beatTick, 3, 3);
    out.append(' ');
}

std::string ChannelPrefix(const MIDIEvent& e) {
    TextBuffer out;
    appendChannelPrefix(out, e);
    return out.str();
}

void MIDIEvent::describeTo(TextBuffer& out) const {
    appendChannelPrefix(out, *this);
}

void NoteOnEvent::describeTo(TextBuffer& out) const {
    appendChannelPrefix(out, *this);
    if (velocity == 0) {
        out.append("Note OFF(Vel = 0):Key ");
        appendDecimal(out, key, 3, 3);
        out.append('[');
        appendNoteName(out, key);
        out.append(']');
        return;
    }
    out.append("Note ON:Key ");
    appendDigits(out, key, 3);
    out.append('[');
    appendNoteName(out, key);
    out.append("] Vel = ");
    appendDigits(out, velocity, 3);
    out.append(" Dur = ");
    if (duration >= 0 && duration < 10000) {
        appendDigits(out, static_cast<std::uint32_t>(duration), 4);
    } else {
        appendDecimal(out, duration, 4, 4);
    }
}

void NoteOffEvent::describeTo(TextBuffer& out) const {
    appendChannelPrefix(out, *this);
    appendKeyAndVelocity(out, "Note OFF:Key ", *this);
}

void PolyAfterEvent::describeTo(TextBuffer& out) const {
    appendChannelPrefix(out, *this);
    appendKeyAndVelocity(out, "Poly Aft:Key ", *this);
}

void ControlChangeEvent::describeTo(TextBuffer& out) const {
    appendChannelPrefix(out, *this);
    out.append("Ctrl Chg:Data ");
    appendDecimal(out, value, 3);
    out.append(' ');
    appendControllerName(out, controller);
}

void ProgramChangeEvent::describeTo(TextBuffer& out) const {
    appendChannelPrefix(out, *this);
    out.append("Prog Chg:Prog No ");
    appendDecimal(out, program, 3);
    out.append(' ');
    appendProgramName(out, program);
}

void ChannelAfterTouchEvent::describeTo(TextBuffer& out) const {
    appendChannelPrefix(out, *this);
    out.append("Chnl Aft:Value ");
    appendDecimal(out, pressure, 3);
    out.append(' ');
}

void PitchBendEvent::describeTo(TextBuffer& out) const {
    appendChannelPrefix(out, *this);
    out.append("PitchBend:Value ");
    appendDecimal(out, signedBend(), 5);
    out.append(' ');
}

void metaEvent::describeTo(TextBuffer& out) const {
    appendTimeStamp(out, *this);
    out.append("Meta Event:Type =");
    appendHex(out, metaType, 2);
    out.append(' ');
    appendHexDump(out, storedData(*this));
}

void seqNumEvent::describeTo(TextBuffer& out) const {
    out.append("Sequence Number =");
    appendDecimal(out, bigEndianData(*this), 5);
    out.append(' ');
}

void textEvent::describeTo(TextBuffer& out) const {
    appendBetweenBrackets(out, "Text:", *this);
}

void copyrightEvent::describeTo(TextBuffer& out) const {
    appendBetweenBrackets(out, "Copyright:", *this);
}

void trackNameEvent::describeTo(TextBuffer& out) const {
    out.append(storedCharacters(*this));
}

void instNameEvent::describeTo(TextBuffer& out) const {
    appendBetweenBrackets(out, "Inst Name:", *this);
}

void lyricEvent::describeTo(TextBuffer& out) const {
    appendBetweenBrackets(out, "Lyrics:", *this);
}

void MarkerEvent::describeTo(TextBuffer& out) const {
    appendBetweenBrackets(out, "Marker:", *this);
}

void queuePointEvent::describeTo(TextBuffer& out) const {
    appendBetweenBrackets(out, "Queue Point:", *this);
}

void trackEndEvent::describeTo(TextBuffer& out) const {
    out.append("Track end: ");
}

void SMPTEOffsetEvent::describeTo(TextBuffer& out) const {
    // The fifth byte, fractional frames, is left out: whole frames are precise enough for a log.
    const char* labels[] = {"SMPTE Offset hr:", " mn:", " sec:", " frm:"};
    for (std::size_t i = 0; i < 4; ++i) {
        out.append(labels[i]);
        appendDecimal(out, dataByte(*this, i), 3);
    }
    out.append(' ');
}

void timeBeatEvent::describeTo(TextBuffer& out) const {
    const std::uint32_t beatNote = 1u << (dataByte(*this, 1) % 32);
    out.append("Time: ");
    appendDecimal(out, dataByte(*this, 0));
    out.append('/');
    appendDecimal(out, beatNote);
    out.append(" p3 = ");
    appendDecimal(out, dataByte(*this, 2));
    out.append(" p4 = ");
    appendDecimal(out, dataByte(*this, 3));
}

void keyEvent::describeTo(TextBuffer& out) const {
    const auto sharpsOrFlats = static_cast<std::int8_t>(dataByte(*this, 0));
    appendKeySignatureName(out, sharpsOrFlats, dataByte(*this, 1));
}

void TempoEvent::describeTo(TextBuffer& out) const {
    out.append("Tempo = ");
    appendDecimal(out, bigEndianData(*this), 4);
    out.append(" usec/beat");
}

void sysexEvent::describeTo(TextBuffer& out) const {
    out.append("Sysex:Length ");
    appendDecimal(out, static_cast<std::int64_t>(bytes.size()), 5);
    out.append(" = ");
    appendHexDump(out, bytes);
    if (manufacturer() == kYamaha)
        out.append(XGParameterName(*this));
}

}  // namespace qz
