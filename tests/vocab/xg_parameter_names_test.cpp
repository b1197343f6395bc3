// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/xg_parameter_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "song/events.h"

namespace qz {
namespace {

/// An XG parameter change (43 10 4C, address, value, F7) to the given address.
std::string nameOfAddress(std::uint8_t high, std::uint8_t middle, std::uint8_t low) {
    // XGParameterName reads only the bytes field. The three-byte address sits at indexes 3 to 5,
    // after 43 10 4C.
    sysexEvent e(0, 0xF0, 0);
    // The value is 0 and F7 ends the message. Only the address decides the name.
    e.bytes = {0x43, 0x10, 0x4C, high, middle, low, 0x00, 0xF7};
    return XGParameterName(e);
}

// The bytes are taken by value, so each brace list is moved into the event.
std::string nameOfBytes(std::vector<std::uint8_t> bytes) {
    sysexEvent e(0, 0xF0, 0);
    e.bytes = std::move(bytes);
    return XGParameterName(e);
}

TEST(XGParameterName, NamesEachGroupOfAddresses) {
    struct AddressCase {
        std::uint8_t high, middle, low;
        std::string expected;
    };
    // Expected names keep the table's spellings, such as "FREQUCNCY" and "NVMBER", and its leading
    // or trailing spaces.
    const AddressCase cases[] = {
        // exact addresses
        {0x00, 0x00, 0x00, "MASTER TUNE"},
        {0x00, 0x00, 0x7E, "XG SYSTEM ON"},
        {0x02, 0x01, 0x00, "REVERB TYPE"},
        {0x02, 0x01, 0x75, "VARIATION PARAMETER 16"},
        {0x02, 0x40, 0x03, "EQ Ql"},
        {0x02, 0x40, 0x12, "EQ FREQUCNCY5"},
        // A/D setup and display bitmap
        {0x11, 0x00, 0x00, "A/D SETUP Part = 0"},
        {0x07, 0x12, 0x34, "DISPLAY BITMAP"},
        // drum setup: setup number from the high byte, note number from the middle byte
        {0x30, 0x24, 0x00, "PITCH COARSE Drum 0 Note 36"},
        {0x31, 0x3C, 0x0C, "FILTER RESONANCE Drum 1 Note 60"},
        {0x3F, 0x7F, 0x0D, "EG ATACK Drum 15 Note 127"},
        {0x30, 0x24, 0x20, " EQ BASS  0 Note 36"},
        // insertion effect, part and block-10 names, numbered from the middle byte
        {0x03, 0x00, 0x00, "INSERTION EFFECT1 TYPE MSB"},
        {0x03, 0x01, 0x0D, "MW INSERTION2 CONTROL DEPTH"},
        {0x03, 0x00, 0x04, "lNSERTION EFFECT1 PARAMETER3"},
        {0x08, 0x09, 0x01, "Part10 BANK SELECT MSB"},
        {0x08, 0x0F, 0x07, "Part16 PART MODE"},
        {0x08, 0x10, 0x07, "Part17 PART MODE"},
        {0x08, 0xFF, 0x7F, "Part256 EQ TREBLE shape (NOT USED)"},
        {0x09, 0x02, 0x0A, "Part3 SCREAM CONTROL DEPTH "},
        {0x10, 0x05, 0x0B, "VOLUME"},
        {0x10, 0x00, 0x05, "NOT USED"},
        {0x10, 0x00, 0x0A, "NOT USED"},
        {0x10, 0x00, 0xC0, "AC2 CONTROLLER NVMBER"},
        // low bytes that a group does not list fall through to the unknown text
        {0x00, 0x00, 0x01, "UNKNOWN PARAMETER:Address = <000001>"},
        {0x00, 0x00, 0x7C, "UNKNOWN PARAMETER:Address = <00007C>"},
        {0x02, 0x01, 0x01, "UNKNOWN PARAMETER:Address = <020101>"},
        {0x03, 0x00, 0x01, "UNKNOWN PARAMETER:Address = <030001>"},
        {0x08, 0x00, 0x0A, "UNKNOWN PARAMETER:Address = <08000A>"},
        {0x10, 0x00, 0x15, "UNKNOWN PARAMETER:Address = <100015>"},
        {0x11, 0x00, 0x01, "UNKNOWN PARAMETER:Address = <110001>"},
        {0x30, 0x24, 0x10, "UNKNOWN PARAMETER:Address = <302410>"},
        {0xFF, 0xFF, 0xFF, "UNKNOWN PARAMETER:Address = <FFFFFF>"},
    };
    // The address is printed in hex when a case fails.
    for (const auto& c : cases) {
        EXPECT_EQ(nameOfAddress(c.high, c.middle, c.low), c.expected)
            << std::hex << int{c.high} << " " << int{c.middle} << " " << int{c.low};
    }
}

TEST(XGParameterName, DisplayLetterTakesTheBytesBeforeTheLastOne) {
    // The letters are the bytes from index 6 up to, but not including, the last byte, so a message
    // with no F7 loses its final letter.
    EXPECT_EQ(nameOfBytes({0x43, 0x10, 0x4C, 0x06, 0x00, 0x00, 'H', 'i', 0xF7}),
              "DISPLAY LETTER<Hi>");
    EXPECT_EQ(nameOfBytes({0x43, 0x10, 0x4C, 0x06, 0x00, 0x00, 'H', 0xF7}), "DISPLAY LETTER<H>");
    EXPECT_EQ(nameOfBytes({0x43, 0x10, 0x4C, 0x06, 0x00, 0x00, 0xF7}), "DISPLAY LETTER<>");
    // With exactly six bytes there is nothing between the address and the last byte, so the text
    // is empty.
    EXPECT_EQ(nameOfBytes({0x43, 0x10, 0x4C, 0x06, 0x00, 0x00}), "DISPLAY LETTER<>");
}

TEST(XGParameterName, MessageTooShortForAnAddressIsNamedSoWithoutReadingPastIt) {
    // Any message shorter than six bytes lacks a complete address.
    for (std::size_t size = 0; size < 6; ++size) {
        const std::vector<std::uint8_t> full = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E};
        EXPECT_EQ(nameOfBytes({full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)}),
                  "INCOMPLETE PARAMETER ADDRESS")
            << size << " bytes";
    }
    // Six bytes are enough to be named, even with no value and no F7.
    EXPECT_EQ(nameOfBytes({0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E}), "XG SYSTEM ON");
}

}  // namespace
}  // namespace qz
