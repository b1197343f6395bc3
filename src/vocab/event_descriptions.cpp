#include "vocab/event_descriptions.h"

#include <cstdint>
#include <span>

#include "vocab/midi_names.h"
#include "vocab/text_format.h"
#include "vocab/xg_parameter_names.h"

namespace qz {

namespace {

constexpr int kYamaha = 0x43;

std::span<const std::uint8_t> storedData(const metaEvent& e) {
    return {e.data.data(), e.dataSize()};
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

std::string textBetweenBrackets(const char* label, const std::string& text) {
    return std::string(label) + "<" + text + ">";
}

}  // namespace

std::string TimeStampText(const anyEvent& e) {
    // Widened so that a position at the very end of the integer range still prints.
    return formatText("%3.3lld:%2.2lld:%3.3d ", e.measure + 1LL, e.beat + 1LL, e.beatTick);
}

std::string ChannelPrefix(const MIDIEvent& e) {
    return formatText("Chn = %2.2d ", (e.status & 0x0F) + 1);
}

std::string MIDIEvent::Describe() const {
    return ChannelPrefix(*this);
}

std::string NoteOnEvent::Describe() const {
    const std::string name = NoteName(key);
    if (velocity == 0) {
        return ChannelPrefix(*this) +
               formatText("Note OFF(Vel = 0):Key %3.3d[%s]", key, name.c_str());
    }
    return ChannelPrefix(*this) + formatText("Note ON:Key %3.3d[%s] Vel = %3.3d Dur = %4.4d", key,
                                             name.c_str(), velocity, duration);
}

std::string NoteOffEvent::Describe() const {
    return ChannelPrefix(*this) + formatText("Note OFF:Key %3d Vel = %3d ", key, velocity);
}

std::string PolyAfterEvent::Describe() const {
    return ChannelPrefix(*this) + formatText("Poly Aft:Key %3d Vel = %3d ", key, velocity);
}

std::string ControlChangeEvent::Describe() const {
    return ChannelPrefix(*this) + formatText("Ctrl Chg:Data %3d ", value) +
           ControllerName(controller);
}

std::string ProgramChangeEvent::Describe() const {
    return ChannelPrefix(*this) + formatText("Prog Chg:Prog No %3d ", program) +
           ProgramName(program);
}

std::string ChannelAfterTouchEvent::Describe() const {
    return ChannelPrefix(*this) + formatText("Chnl Aft:Value %3d ", pressure);
}

std::string PitchBendEvent::Describe() const {
    return ChannelPrefix(*this) + formatText("PitchBend:Value %5d ", signedBend());
}

std::string metaEvent::Describe() const {
    return TimeStampText(*this) + formatText("Meta Event:Type =%2X ", metaType) +
           hexDump(storedData(*this));
}

std::string seqNumEvent::Describe() const {
    return formatText("Sequence Number =%5u ", bigEndianData(*this));
}

std::string textEvent::Describe() const {
    return textBetweenBrackets("Text:", dataAsCharacters());
}

std::string copyrightEvent::Describe() const {
    return textBetweenBrackets("Copyright:", dataAsCharacters());
}

std::string trackNameEvent::Describe() const {
    return dataAsCharacters();
}

std::string instNameEvent::Describe() const {
    return textBetweenBrackets("Inst Name:", dataAsCharacters());
}

std::string lyricEvent::Describe() const {
    return textBetweenBrackets("Lyrics:", dataAsCharacters());
}

std::string MarkerEvent::Describe() const {
    return textBetweenBrackets("Marker:", dataAsCharacters());
}

std::string queuePointEvent::Describe() const {
    return textBetweenBrackets("Queue Point:", dataAsCharacters());
}

std::string trackEndEvent::Describe() const {
    return "Track end: ";
}

std::string SMPTEOffsetEvent::Describe() const {
    // The fifth byte, fractional frames, is left out: whole frames are precise enough for a log.
    return formatText("SMPTE Offset hr:%3d mn:%3d sec:%3d frm:%3d ", dataByte(*this, 0),
                      dataByte(*this, 1), dataByte(*this, 2), dataByte(*this, 3));
}

std::string timeBeatEvent::Describe() const {
    const std::uint32_t beatNote = 1u << (dataByte(*this, 1) % 32);
    return formatText("Time: %d/%u p3 = %d p4 = %d", dataByte(*this, 0), beatNote,
                      dataByte(*this, 2), dataByte(*this, 3));
}

std::string keyEvent::Describe() const {
    const auto sharpsOrFlats = static_cast<std::int8_t>(dataByte(*this, 0));
    return KeySignatureName(sharpsOrFlats, dataByte(*this, 1));
}

std::string TempoEvent::Describe() const {
    return formatText("Tempo = %4u usec/beat", bigEndianData(*this));
}

std::string sysexEvent::Describe() const {
    std::string out = formatText("Sysex:Length %5zu = ", bytes.size()) + hexDump(bytes);
    if (manufacturer() == kYamaha)
        out += XGParameterName(*this);
    return out;
}

}  // namespace qz
