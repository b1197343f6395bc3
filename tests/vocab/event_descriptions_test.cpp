// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/event_descriptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song/events.h"

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pairs an event, held through a const pointer to its base class, with the exact text its Describe
// must return, so events of different classes can share one braced list.
struct DescriptionCase {
    std::shared_ptr<const anyEvent> event;
    std::string expected;
};

// Each case is checked with its own EXPECT_EQ, so one wrong description does not stop the later
// cases from being checked; Describe is called through the base pointer, so the event's own class
// chooses the text.
void expectDescriptions(const std::vector<DescriptionCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.event->Describe(), c.expected);
}

// The casts narrow key and velocity to a byte, so callers keep them within 0..255; a velocity of 0
// is used below to get the "Note OFF(Vel = 0)" form instead of "Note ON".
std::shared_ptr<NoteOnEvent> noteOn(int channel, int key, int velocity, std::int32_t duration) {
    auto n = std::make_shared<NoteOnEvent>(0, channel);
    n->key = static_cast<std::uint8_t>(key);
    n->velocity = static_cast<std::uint8_t>(velocity);
    n->duration = duration;
    return n;
}

// For any event class with key and velocity fields and a (tick, channel) constructor; it is always
// channel 0, which is why these cases expect "Chn = 01".
template <typename Event>
std::shared_ptr<Event> keyAndVelocity(int key, int velocity) {
    auto e = std::make_shared<Event>(0, 0);
    e->key = static_cast<std::uint8_t>(key);
    e->velocity = static_cast<std::uint8_t>(velocity);
    return e;
}

// Channel 0 as well; a controller without a name is shown as its bare number, as the case for
// controller 2 expects.
std::shared_ptr<ControlChangeEvent> control(int controller, int value) {
    auto e = std::make_shared<ControlChangeEvent>(0, 0);
    e->controller = static_cast<std::uint8_t>(controller);
    e->value = static_cast<std::uint8_t>(value);
    return e;
}

// The raw value is stored as given; the cases below expect the text to be centred, 0 reading as
// -8192 and 8192 as 0.
std::shared_ptr<PitchBendEvent> bend(int value) {
    auto e = std::make_shared<PitchBendEvent>(0, 0);
    e->bend = static_cast<std::int16_t>(value);
    return e;
}

/// A meta event as the reader makes it: the class for its type, its length and data.
std::shared_ptr<metaEvent> meta(std::uint8_t type, Bytes data) {
    // The reader's factory picks the class for the type; length starts equal to the data size, and
    // tests overwrite it afterwards to make the two disagree.
    std::shared_ptr<metaEvent> e(newMetaEvent(0, type));
    e->length = static_cast<std::int32_t>(data.size());
    e->data = std::move(data);
    return e;
}

// The expected "Length" in the sysex cases always equals the number of bytes stored here.
std::shared_ptr<sysexEvent> sysex(Bytes bytes) {
    auto e = std::make_shared<sysexEvent>(0, 0xF0, 0);
    e->bytes = std::move(bytes);
    return e;
}

// Channels are stored from 0 and shown from 1 in two digits; for a bare MIDIEvent the channel
// comes from the status byte's low four bits, 0x95 giving 5 and so "06".
TEST(ChannelPrefix, NumbersChannelsFromOneInTwoDigits) {
    EXPECT_EQ(ChannelPrefix(NoteOnEvent(0, 0)), "Chn = 01 ");
    EXPECT_EQ(ChannelPrefix(NoteOnEvent(0, 9)), "Chn = 10 ");
    EXPECT_EQ(ChannelPrefix(NoteOnEvent(0, 15)), "Chn = 16 ");
    EXPECT_EQ(MIDIEvent(0, 0x95).Describe(), "Chn = 06 ");
}

// Measure and beat are stored from zero and shown plus one, padded to three and two digits but
// never cut: 999 and 9 show as "1000:10".
TEST(TimeStampText, CountsMeasureAndBeatFromOneAndNeverCutsAWideValue) {
    struct StampCase {
        std::int32_t measure, beat, beatTick;
        std::string expected;
    };
    const StampCase cases[] = {
        {0, 0, 0, "001:01:000 "},
        {2, 1, 0, "003:02:000 "},
        {998, 0, 5, "999:01:005 "},
        {999, 9, 1234, "1000:10:1234 "},
        {INT32_MAX, INT32_MAX, INT32_MAX, "2147483648:2147483648:2147483647 "},
    };
    // A fresh event for each case, so no field set by an earlier case carries over.
    for (const auto& c : cases) {
        NoteOnEvent e(0, 0);
        e.measure = c.measure;
        e.beat = c.beat;
        e.beatTick = c.beatTick;
        EXPECT_EQ(TimeStampText(e), c.expected);
    }
}

TEST(Describe, ChannelEvents) {
    expectDescriptions({
        {noteOn(0, 60, 100, 480), "Chn = 01 Note ON:Key 060[ C 4] Vel = 100 Dur = 0480"},
        {noteOn(15, 1, 1, 12345), "Chn = 16 Note ON:Key 001[C#-1] Vel = 001 Dur = 12345"},
        {noteOn(3, 70, 0, 480), "Chn = 04 Note OFF(Vel = 0):Key 070[ Bb4]"},
        {keyAndVelocity<NoteOffEvent>(64, 0), "Chn = 01 Note OFF:Key  64 Vel =   0 "},
        {keyAndVelocity<PolyAfterEvent>(5, 127), "Chn = 01 Poly Aft:Key   5 Vel = 127 "},
        {control(7, 100), "Chn = 01 Ctrl Chg:Data 100 Main Volume(7)"},
        {control(2, 5), "Chn = 01 Ctrl Chg:Data   5 2"},
    });
    // Built here rather than through a helper, on channel 1, so these descriptions read "Chn =
    // 02".
    auto program = std::make_shared<ProgramChangeEvent>(0, 1);
    program->program = 10;
    auto pressure = std::make_shared<ChannelAfterTouchEvent>(0, 1);
    pressure->pressure = 64;
    expectDescriptions({
        {program, "Chn = 02 Prog Chg:Prog No  10 Music Box"},
        {pressure, "Chn = 02 Chnl Aft:Value  64 "},
    });
}

TEST(Describe, PitchBendIsSignedAroundTheCentre) {
    expectDescriptions({
        {bend(0), "Chn = 01 PitchBend:Value -8192 "},
        {bend(8192), "Chn = 01 PitchBend:Value     0 "},
        {bend(16383), "Chn = 01 PitchBend:Value  8191 "},
    });
}

// At most the smaller of length and the stored byte count is dumped, and a negative length dumps
// nothing; the type is printed in hex padded with a blank, 0x0A showing as " A".
TEST(Describe, MetaEventOfAnUnhandledTypeDumpsItsStoredDataAfterItsTimeStamp) {
    auto cut = meta(0x21, {0x00, 0x0A, 0xFF});
    cut->length = 2;
    auto longerThanStored = meta(0x21, {0x0A});
    longerThanStored->length = 100;
    auto negative = meta(0x21, {0x0A});
    negative->length = -1;
    auto stamped = meta(0x7F, {});
    stamped->measure = 2;
    stamped->beat = 1;
    expectDescriptions({
        {meta(0x7F, {}), "001:01:000 Meta Event:Type =7F "},
        {meta(0x0A, {0x00, 0x0A, 0xFF}), "001:01:000 Meta Event:Type = A 00 0A FF "},
        {cut, "001:01:000 Meta Event:Type =21 00 0A "},
        {longerThanStored, "001:01:000 Meta Event:Type =21 0A "},
        {negative, "001:01:000 Meta Event:Type =21 "},
        {stamped, "003:02:000 Meta Event:Type =7F "},
    });
}

// Only stored characters up to length are shown; the expected string is built with an explicit
// size of 10 so its embedded NUL is compared instead of ending the literal.
TEST(Describe, TextEventsShowTheirStoredCharactersOnly) {
    auto cut = meta(0x01, {'a', 'b', 'c'});
    cut->length = 2;
    expectDescriptions({
        {meta(0x01, {'H', 'i'}), "Text:<Hi>"},
        {meta(0x02, {'(', 'c', ')'}), "Copyright:<(c)>"},
        {meta(0x03, {'P', 'i', 'a', 'n', 'o'}), "Piano"},
        {meta(0x04, {'O', 'b', 'o', 'e'}), "Inst Name:<Oboe>"},
        {meta(0x05, {'l', 'a'}), "Lyrics:<la>"},
        {meta(0x06, {'A'}), "Marker:<A>"},
        {meta(0x07, {'Q'}), "Queue Point:<Q>"},
        {meta(0x01, {}), "Text:<>"},
        {meta(0x01, {'a', 0, 'b'}), std::string("Text:<a\0b>", 10)},
        {cut, "Text:<ab>"},
    });
}

// Multi-byte values are read big-endian: 0x01 0x02 gives 1 × 256 + 2 = 258, and 07 A1 20 gives
// 500000; the time signature's denominator is 2 raised to its second byte, 3 giving 8.
TEST(Describe, NumericMetaEvents) {
    expectDescriptions({
        {meta(0x00, {0x01, 0x02}), "Sequence Number =  258 "},
        {meta(0x00, {}), "Sequence Number =    0 "},
        {meta(0x2F, {}), "Track end: "},
        {meta(0x51, {0x07, 0xA1, 0x20}), "Tempo = 500000 usec/beat"},
        {meta(0x51, {0x00, 0x00, 0x64}), "Tempo =  100 usec/beat"},
        {meta(0x51, {0xFF, 0xFF, 0xFF, 0xFF}), "Tempo = 4294967295 usec/beat"},
        {std::make_shared<TempoEvent>(0, 1000), "Tempo = 1000 usec/beat"},
        {meta(0x54, {1, 2, 3, 4, 5}), "SMPTE Offset hr:  1 mn:  2 sec:  3 frm:  4 "},
        {meta(0x58, {6, 3, 24, 8}), "Time: 6/8 p3 = 24 p4 = 8"},
        {meta(0x58, {4, 33, 24, 8}), "Time: 4/2 p3 = 24 p4 = 8"},
        {meta(0x58, {4, 31, 24, 8}), "Time: 4/2147483648 p3 = 24 p4 = 8"},
        {meta(0x59, {0xF9, 0}), "Cb(B) Major"},
        {meta(0x59, {0xFD, 1}), "C Minor"},
        {meta(0x59, {0x07, 1}), "A# Minor"},
    });
}

// Bytes missing from short data read as zero, and a key signature whose sharps/flats count or
// minor flag falls outside the named keys is printed raw as "Unknown Key".
TEST(Describe, ShortOrOddMetaDataNeverReadsPastTheStoredBytes) {
    expectDescriptions({
        {meta(0x54, {1}), "SMPTE Offset hr:  1 mn:  0 sec:  0 frm:  0 "},
        {meta(0x58, {}), "Time: 0/1 p3 = 0 p4 = 0"},
        {meta(0x59, {}), "C Major"},
        {meta(0x59, {0x08, 0}), "Unknown Key:sf = 8 mi = 0"},
        {meta(0x59, {0xF8, 1}), "Unknown Key:sf = -8 mi = 1"},
        {meta(0x59, {0x00, 2}), "Unknown Key:sf = 0 mi = 2"},
        {meta(0x51, {}), "Tempo =    0 usec/beat"},
    });
}

// Every sysex dumps its bytes in hex after its length; only some messages also get a parameter
// text, one too short for an address gets "INCOMPLETE PARAMETER ADDRESS", and the last case gets
// nothing after its dump.
TEST(Describe, SysexDumpsItsBytesAndNamesYamahaParameters) {
    expectDescriptions({
        {sysex({0x7E, 0x7F, 0x09, 0x01, 0xF7}), "Sysex:Length     5 = 7E 7F 09 01 F7 "},
        {sysex({}), "Sysex:Length     0 = "},
        {sysex({0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}),
         "Sysex:Length     8 = 43 10 4C 00 00 7E 00 F7 XG SYSTEM ON"},
        {sysex({0x43, 0x10, 0x4C, 0x02, 0x01, 0x01, 0x00, 0xF7}),
         "Sysex:Length     8 = 43 10 4C 02 01 01 00 F7 UNKNOWN PARAMETER:Address = <020101>"},
        {sysex({0x43, 0xF7}), "Sysex:Length     2 = 43 F7 INCOMPLETE PARAMETER ADDRESS"},
        {sysex({0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}),
         "Sysex:Length    10 = 41 10 42 12 40 00 7F 00 41 F7 "},
    });
}

}  // namespace
}  // namespace qz
