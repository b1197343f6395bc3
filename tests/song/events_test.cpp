// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include "song/byte_cursor.h"
#include "song/events.h"
#include "support/smf_bytes.h"

namespace qz {
namespace {

using test::Bytes;
using test::bytes;

// Builds an event of the given type at tick 0 on channel ch and reads the hex body into it. It
// expects readBody to take every byte, so a wrong body length fails here as well as in the calling
// test.
template <typename Event>
std::unique_ptr<Event> readChannelEvent(const std::string& body, int ch = 0) {
    auto e = std::make_unique<Event>(0, ch);
    const Bytes b = bytes(body);
    ByteCursor p(b);
    e->readBody(p);
    EXPECT_EQ(p.remaining(), 0u);
    return e;
}

// On channel 2 a velocity-zero note-on reports status 0x82, and a note-off message reports 0x92
// with its velocity forced to 0; both read as kNoteOff. A sounding note keeps 0x90 plus its
// channel, and a polyphonic aftertouch of value 0 stays kPolyAfter.
TEST(Events, NoteOffsReadAsVelocityZeroNotesWithTheirOwnStatus) {
    const auto silentOn = readChannelEvent<NoteOnEvent>("3C 00", 2);
    EXPECT_EQ(silentOn->status, 0x82);
    EXPECT_EQ(silentOn->kind(), kNoteOff);

    const auto off = readChannelEvent<NoteOffEvent>("3C 40", 2);
    EXPECT_EQ(off->status, 0x92);
    EXPECT_EQ(off->velocity, 0);
    EXPECT_EQ(off->kind(), kNoteOff);

    const auto on = readChannelEvent<NoteOnEvent>("3C 64", 15);
    EXPECT_EQ(on->status, 0x9F);
    EXPECT_EQ(on->kind(), kNoteOn);

    const auto poly = readChannelEvent<PolyAfterEvent>("3C 00", 1);
    EXPECT_EQ(poly->status, 0xA1);
    EXPECT_EQ(poly->kind(), kPolyAfter);
}

// The two data bytes are the low then the high seven bits, and the bend is that 14-bit value less
// 8192. So 00 40 gives 64 × 128 − 8192 = 0, and 7F 7F gives 16383 − 8192 = 8191.
TEST(Events, PitchBendCombinesUnmaskedBytesAndWritesSevenBitHalves) {
    EXPECT_EQ(readChannelEvent<PitchBendEvent>("00 40")->signedBend(), 0);
    EXPECT_EQ(readChannelEvent<PitchBendEvent>("7F 7F")->signedBend(), 8191);
    EXPECT_EQ(readChannelEvent<PitchBendEvent>("00 00")->signedBend(), -8192);
    // Writing must give back exactly the bytes that were read.
    auto e = readChannelEvent<PitchBendEvent>("01 40");
    ByteSink out;
    e->writeBody(out);
    EXPECT_EQ(out, bytes("01 40"));
}

// Events order by tick first, and only at an equal tick does creation order decide. So earlier,
// made last, still comes first at tick 99.
TEST(Events, SameTickOrdersByCreation) {
    NoteOnEvent first(100, 0);
    ControlChangeEvent second(100, 0);
    NoteOnEvent earlier(99, 0);
    EXPECT_EQ(compareEvents(first, second), -1);
    EXPECT_EQ(compareEvents(second, first), 1);
    EXPECT_EQ(compareEvents(first, first), 0);
    EXPECT_EQ(compareEvents(earlier, first), -1);
}

TEST(Events, NegativeTickIsStoredAsZero) { EXPECT_EQ(NoteOnEvent(-5, 0).tick, 0); }

// Values outside 0..127 clamp to the nearest end, except that setSoundingVelocity raises 0 to 1 so
// the note cannot turn into a note-off.
TEST(Events, SettersClampToTheirRanges) {
    NoteOnEvent n(0, 0);
    n.setKey(200);
    EXPECT_EQ(n.key, 127);
    n.setVelocity(-3);
    EXPECT_EQ(n.velocity, 0);
    n.setSoundingVelocity(0);
    EXPECT_EQ(n.velocity, 1);
    ControlChangeEvent c(0, 0);
    c.setValue(300);
    EXPECT_EQ(c.value, 127);
}

TEST(Events, TempoDefaultsToHalfASecondWhenEmptyOrZero) {
    TempoEvent empty(0);
    EXPECT_EQ(empty.tempo(), 500000);
    TempoEvent zero(0, 0);
    EXPECT_EQ(zero.tempo(), 500000);
    // 600000 is 0x0927C0, kept as three big-endian bytes.
    TempoEvent t(0, 600000);
    EXPECT_EQ(t.data, bytes("09 27 C0"));
    EXPECT_EQ(t.tempo(), 600000);
}

// A plain text event gives each byte as a decimal code followed by a space, so 'A' and 'B' become
// "65 66 ", while a track name gives the characters themselves.
TEST(Events, MetaTextIsCharactersOnlyForCopyrightAndTrackName) {
    textEvent text(0);
    trackNameEvent name(0);
    text.setText("AB");
    name.setText("AB");
    EXPECT_EQ(text.text(), "65 66 ");
    EXPECT_EQ(name.text(), "AB");
    EXPECT_EQ(textEvent(0).text(), "");
}

// The first body holds the type byte, a length of 2 and two data bytes. The second body gives a
// length of 0, which leaves data as it was while dataSize follows length.
TEST(Events, MetaBodyKeepsOldDataWhenLengthIsZero) {
    metaEvent e(0, 0x7F);
    const Bytes first = bytes("7F 02 41 42");
    ByteCursor p1(first);
    e.readBody(p1);
    const Bytes second = bytes("7F 00");
    ByteCursor p2(second);
    e.readBody(p2);
    EXPECT_EQ(e.length, 0);
    EXPECT_EQ(e.data, bytes("41 42"));
    EXPECT_EQ(e.dataSize(), 0u);
}

// The numerator is the first data byte and the denominator is two to the power of the second, 2^3
// = 8 here; a missing byte gives 0.
TEST(Events, TimeSignatureWithMissingBytesHasNoMeter) {
    timeBeatEvent none(0);
    EXPECT_EQ(none.numerator(), 0);
    EXPECT_EQ(none.denominator(), 0);
    timeBeatEvent half(0);
    half.data = bytes("06");
    half.length = 1;
    EXPECT_EQ(half.numerator(), 6);
    EXPECT_EQ(half.denominator(), 0);
    timeBeatEvent full(0);
    full.data = bytes("06 03 18 08");
    full.length = 4;
    EXPECT_EQ(full.denominator(), 8);
}

TEST(Events, SysexAddressNeverReadsPastTheBytes) {
    struct Case {
        const char* bytes;
        std::int32_t address;
    };
    // Each readable message holds a three-byte address (00 00 7E and 40 00 7F). The cut copies end
    // short of it, and the universal and empty messages have none, so all four give -1.
    const Case cases[] = {
        {"43 10 4C 00 00 7E 00 F7", 0x00007E},
        {"41 10 42 12 40 00 7F 00 41 F7", 0x40007F},
        {"43 10 4C 00 00", -1},
        {"41 10 42 12 40 00", -1},
        {"7E 7F 09 01 F7", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        sysexEvent e(0, 0xF0, 0);
        e.bytes = bytes(c.bytes);
        EXPECT_EQ(e.address(), c.address) << c.bytes;
    }
}

TEST(Events, VariableLengthQuantities) {
    struct Case {
        std::int32_t value;
        const char* written;
    };
    // Seven bits go in each byte, with the high bit set on all but the last, so 128 becomes 81 00.
    // A negative value comes out as one byte of its low seven bits: -1 as 7F and -128 as 00.
    const Case cases[] = {{0, "00"}, {127, "7F"}, {128, "81 00"}, {0x3FFF, "FF 7F"},
                          {0x0FFFFFFF, "FF FF FF 7F"}, {-1, "7F"}, {-128, "00"}};
    for (const Case& c : cases) {
        ByteSink out;
        writeVarLen(out, c.value);
        EXPECT_EQ(out, bytes(c.written)) << c.value;
        // Only non-negative values are read back, since a negative one cannot be recovered from
        // its single byte.
        if (c.value >= 0) {
            ByteCursor p(out);
            EXPECT_EQ(readVarLen(p), c.value);
        }
    }
}

TEST(Events, EndlessVariableLengthQuantityStopsAtTheBuffersEnd) {
    // All 64 bytes have the continuation bit set, so the reader has to throw at the buffer's end
    // instead of reading past it.
    const Bytes endless(64, 0xFF);
    ByteCursor p(endless);
    EXPECT_THROW(readVarLen(p), MidiReadError);
}

}  // namespace
}  // namespace qz
