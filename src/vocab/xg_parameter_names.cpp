// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/xg_parameter_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "song/events.h"
#include "vocab/text_format.h"

namespace qz {

namespace {

// The names are kept exactly as the player has always printed them, misspellings included:
// logs are compared and searched by their text.

struct LowByteName {
    // The low address byte this entry names. findLow compares it for equality and takes the first
    // match in table order, so if a table held the same low byte twice, the later entry would
    // never be printed.
    std::uint8_t low;
    // Printed exactly as stored. Each one views a string literal, so a table entry owns no storage
    // and the tables can stay constexpr.
    std::string_view name;
};

/// A name with a block number between its two halves.
struct NumberedName {
    // Matched by findLow exactly as LowByteName::low is, first match in table order.
    std::uint8_t low;
    // Text printed before the block number. It has no trailing blank, so the number follows
    // directly: "INSERTION EFFECT" and block 1 give "INSERTION EFFECT1".
    std::string_view beforeNumber;
    // Text printed after the block number. Every entry starts it with a blank, as in "MW
    // INSERTION2 CONTROL DEPTH" for middle byte 01 and low byte 0D.
    std::string_view afterNumber;
};

// Names a run of low bytes that share one text. Only block10Name reads it; it needs its own search
// because this entry has no `low` member for findLow.
struct LowRangeName {
    // First low byte of the run. The bounds are inclusive at both ends, so a single address has
    // first equal to last, as in {0x0B, 0x0B, "VOLUME"}.
    std::uint8_t first;
    // Last low byte of the run, inclusive. For example, {0x05, 0x0A} covers six low bytes.
    std::uint8_t last;
    std::string_view name;
};

// System block, address 00 00 LL.
constexpr std::array<LowByteName, 8> kSystemNames = {{
    {0x00, "MASTER TUNE"},
    {0x04, "MASTER VOLUME"},
    {0x05, "MASTER ATTENATOR"},
    {0x06, "TRANSPOSE"},
    {0x07, "DRUM PART PROTECT MODE"},
    {0x7D, "DRUM SETUP RESET"},
    {0x7E, "XG SYSTEM ON"},
    {0x7F, "ALL PARAMETER RESET"},
}};

// Effect block 1, address 02 01 LL.
constexpr std::array<LowByteName, 67> kEffectNames = {{
    {0x00, "REVERB TYPE"},
    {0x02, "REVERB PARAMETER 1"},
    {0x03, "REVERB PARAMETER 2"},
    {0x04, "REVERB PARAMETER 3"},
    {0x05, "REVERB PARAMETER 4"},
    {0x06, "REVERB PARAMETER 5"},
    {0x07, "REVERB PARAMETER 6"},
    {0x08, "REVERB PARAMETER 7"},
    {0x09, "REVERB PARAMETER 8"},
    {0x0A, "REVERB PARAMETER 9"},
    {0x0B, "REVERB PARAMETER 10"},
    {0x0C, "REVERB RETURN"},
    {0x0D, "REVERB PAN"},
    {0x10, "REVERB PARAMETER 11"},
    {0x11, "REVERB PARAMETER 12"},
    {0x12, "REVERB PARAMETER 13"},
    {0x13, "REVERB PARAMETER 14"},
    {0x14, "REVERB PARAMETER 15"},
    {0x15, "REVERB PARAMETER 16"},
    {0x20, "CHORUS TYPE"},
    {0x22, "CHORUS PARAMETER 1"},
    {0x23, "CHORUS PARAMETER 2"},
    {0x24, "CHORUS PARAMETER 3"},
    {0x25, "CHORUS PARAMETER 4"},
    {0x26, "CHORUS PARAMETER 5"},
    {0x27, "CHORUS PARAMETER 6"},
    {0x28, "CHORUS PARAMETER 7"},
    {0x29, "CHORUS PARAMETER 8"},
    {0x2A, "CHORUS PARAMETER 9"},
    {0x2B, "CHORUS PARAMETER 10"},
    {0x2C, "CHORUS RETURN"},
    {0x2D, "CHORUS PAN"},
    {0x2E, "SEND CHORUS TO REVERB"},
    {0x30, "CHORUS PARAMETER 11"},
    {0x31, "CHORUS PARAMETER 12"},
    {0x32, "CHORUS PARAMETER 13"},
    {0x33, "CHORUS PARAMETER 14"},
    {0x34, "CHORUS PARAMETER 15"},
    {0x35, "CHORUS PARAMETER 16"},
    {0x40, "VARIATION TYPE"},
    {0x42, "VARIATION PARAMETER 1"},
    {0x44, "VARIATION PARAMETER 2"},
    {0x46, "VARIATION PARAMETER 3"},
    {0x48, "VARIATION PARAMETER 4"},
    {0x4A, "VARIATION PARAMETER 5"},
    {0x4C, "VARIATION PARAMETER 6"},
    {0x4E, "VARIATION PARAMETER 7"},
    {0x50, "VARIATION PARAMETER 8"},
    {0x52, "VARIATION PARAMETER 9"},
    {0x54, "VARIATION PARAMETER 10"},
    {0x56, "VARIATION RETURN"},
    {0x57, "VARIATION PAN"},
    {0x58, "SEND VARIATION TO REVERB"},
    {0x59, "SEND VARIATION TO CHORUS"},
    {0x5A, "VARIATION CONNECTION"},
    {0x5B, "VARIATION PART"},
    {0x5C, "MW VARIATION CONTROL DEPTH"},
    {0x5D, "BEND VARIATION CONTROL DEPTH"},
    {0x5E, "CAT VARIATION CONTROL DEPTH"},
    {0x5F, "AC1 VARIATION CONTROL DEPTH"},
    {0x60, "AC2 VARIATION CONTROL DEPTH"},
    {0x70, "VARIATION PARAMETER 11"},
    {0x71, "VARIATION PARAMETER 12"},
    {0x72, "VARIATION PARAMETER 13"},
    {0x73, "VARIATION PARAMETER 14"},
    {0x74, "VARIATION PARAMETER 15"},
    {0x75, "VARIATION PARAMETER 16"},
}};

// Equalizer block, address 02 40 LL.
constexpr std::array<LowByteName, 21> kEqualizerNames = {{
    {0x00, "EQTYPE"},    {0x01, "EQ GAIN1"}, {0x02, "EQ FREQUENCY1"}, {0x03, "EQ Ql"},
    {0x04, "EQ SHAPE1"}, {0x05, "EQ GAIN2"}, {0x06, "EQ FREQUENCY"},  {0x07, "EQ Q2"},
    {0x08, "not used"},  {0x09, "EQ GAIN3"}, {0x0A, "EQ FREQUENCY"},  {0x0B, "EQ Q3"},
    {0x0C, "not used"},  {0x0D, "EQ GAIN4"}, {0x0E, "EQ FREQUENCY"},  {0x0F, "EQQ4"},
    {0x10, "not used"},  {0x11, "EQ GAIN5"}, {0x12, "EQ FREQUCNCY5"}, {0x13, "EQ Q5"},
    {0x14, "EQ SHAPE5"},
}};

// Insertion effect block MM, address 03 MM LL; the number is MM + 1.
constexpr std::array<NumberedName, 33> kInsertionEffectNames = {{
    {0x00, "INSERTION EFFECT", " TYPE MSB"},     {0x02, "INSERTION EFFECT", " PARAMETERI"},
    {0x03, "INSERTION EFFECT", " PARAMETER2"},   {0x04, "lNSERTION EFFECT", " PARAMETER3"},
    {0x05, "INSERTION EFFECT", " PARAMETER4"},   {0x06, "INSERTION EFFECT", " PARAMETER5"},
    {0x07, "INSERTION EFFECT", " PARAMETER6"},   {0x08, "INSERTION EFFECT", " PARAMETER7"},
    {0x09, "INSERTION EFFECT", " PARAMETER8"},   {0x0A, "INSERTION EFFECT", " PARAMETER9"},
    {0x0B, "INSERTION EFFECT", " PARAMETER10"},  {0x0C, "INSERTION EFFECT", " PART"},
    {0x0D, "MW INSERTION", " CONTROL DEPTH"},    {0x0E, "BEND INSERTION", " CONTROL DEPTH"},
    {0x0F, "CAT INSERTION", " CONTROL DEPTH"},   {0x10, "AC1 INSERTION", " CONTROL DEPTH"},
    {0x11, "AC2 INSERTION", " CONTROL DEPTH"},   {0x20, "INSERTION EFFECT", " PARAMETER 11"},
    {0x21, "INSERTION EFFECT", " PARAMETER 12"}, {0x22, "INSERTION EFFECT", " PARAMETER 13"},
    {0x23, "lNSERTION EFFECT", " PARAMETER 14"}, {0x24, "INSERTION EFFECT", " PARAMETER 15"},
    {0x25, "INSERTION EFFECT", " PARAMETER 16"}, {0x30, "INSERTION EFFECT", " PARAMETER1"},
    {0x32, "INSERTION EFFECT", " PARAMETER2"},   {0x34, "INSERTION EFFECT", " PARAMETER3"},
    {0x36, "INSERTION EFFECT", " PARAMETER4"},   {0x38, "INSERTION EFFECT", " PARAMETER5"},
    {0x3A, "INSERTION EFFECT", " PARAMETER6"},   {0x3C, "INSERTION EFFECT", " PARAMETER7"},
    {0x3E, "INSERTION EFFECT", " PARAMETER8"},   {0x40, "INSERTION EFFECT", " PARAMETER10"},
    {0x42, "INSERTION EFFECT", " PARAMETER11"},
}};

// Multi part MM, address 08 MM LL; the name follows "Part" and MM + 1.
constexpr std::array<LowByteName, 119> kMultiPartNames = {{
    {0x00, " ELEMENT RESERVE"},
    {0x01, " BANK SELECT MSB"},
    {0x02, " BANK SELECT LSB"},
    {0x03, " PROGRAM NUMBER"},
    {0x04, " Rcv CHANNEL"},
    {0x05, " MONO/POLY MODE"},
    {0x06, " SAME NOTE NUMBER KEY ON ASSIGN"},
    {0x07, " PART MODE"},
    {0x08, " NOTE SHIFT"},
    {0x09, " DETUNE"},
    {0x0B, " VOLUME"},
    {0x0C, " VELOCITY SENSE DEPTH"},
    {0x0D, " VELOCITY SENSE OFFSET"},
    {0x0E, " PAN"},
    {0x0F, " NOTE LIMIT LOW"},
    {0x10, " NOTE LIMIT HIGH"},
    {0x11, " DRY LEVEL"},
    {0x12, " CHORUS SEND"},
    {0x13, " REVERB SEND"},
    {0x14, " VARIATION SEND"},
    {0x15, " VIBRATO RATE"},
    {0x16, " VIBRATO DEPTH"},
    {0x17, " VIBRATO DELAY"},
    {0x18, " FILTER CUTOFF FREQUENCY"},
    {0x19, " FILTER RESONANCE"},
    {0x1A, " EG ATTACK TIME"},
    {0x1B, " EG DECAY TIME"},
    {0x1C, " EG RELEASE TIME"},
    {0x1D, " MW PITCH CONTROL"},
    {0x1E, " MW FILTER CONTROL"},
    {0x1F, " MW AMPLITUDE CONTROL"},
    {0x20, " MW LFO PMOD DEPTH"},
    {0x21, " MW LFO FMOD DEPTH"},
    {0x22, " MW LFO AMOD DEPTH"},
    {0x23, " BEND PITCH CONTROL"},
    {0x24, " BEND FILTER CONTROL"},
    {0x25, " BEND AMPLITUDE CONTROL"},
    {0x26, " BEND LFO PMOD DEPTH"},
    {0x27, " BEND LFO PMOD DEPTH"},
    {0x28, " BEND LFO AMOD DEPTH"},
    {0x30, " Rcv PITCH BEND"},
    {0x31, " Rcv CH AFTER TOUCH(CAT)"},
    {0x32, " Rcv PROGRAM CHANCE"},
    {0x33, " Rcv CONTROL CHANGE"},
    {0x34, " Rcv POLY AFTER TOUCH(PAT)"},
    {0x35, " Rcv NOTE MESSAGE"},
    {0x36, " Rcv RPN"},
    {0x37, " Rcv NRPN"},
    {0x38, " Rcv MODULATION"},
    {0x39, " Rcv VOLUME"},
    {0x3A, " Rcv PAN"},
    {0x3B, " Rcv EXPRESSION"},
    {0x3C, " Rcv HOLD"},
    {0x3D, " Rcv PORTAMENTO"},
    {0x3E, " Rcv SOSTENUTO"},
    {0x3F, " Rcv SOFT PEDAL"},
    {0x40, " Rcv BANK SELECT"},
    {0x41, " SCALE TUNING C"},
    {0x42, " SCALE TUNING C#"},
    {0x43, " SCALE TUNING D"},
    {0x44, " SCALE TUNING D#"},
    {0x45, " SCALE TUNING E"},
    {0x46, " SCALE TUNING F"},
    {0x47, " SCALE TUNING F#"},
    {0x48, " SCALE TUNING G"},
    {0x49, " SCALE TUNING G#"},
    {0x4A, " SCALE TUNING A"},
    {0x4B, " SCALE TUNING A#"},
    {0x4C, " SCALE TUNING B"},
    {0x4D, " CAT PITCH CONTROL"},
    {0x4E, " CAT FILTER CONTROL"},
    {0x4F, " CAT AMPLITUDE CONTROL"},
    {0x50, " CAT LFO PMOD DEFTH"},
    {0x51, " CAT LFO FMOD DEPTH"},
    {0x52, " CAT LFO AMOD DEPTH"},
    {0x53, " PAT PITCH CONTROL"},
    {0x54, " PAT FILTER CONTROL"},
    {0x55, " PAT AMPLITUDE CONTROL"},
    {0x56, " PAT LFO PMOD DEPTH"},
    {0x57, " PAT LFO FMOD DEPTH"},
    {0x58, " PAT LFO AMOD DEPTH"},
    {0x59, " ACI CONTROLLER NUMBER"},
    {0x5A, " ACI PITCH CONTROL"},
    {0x5B, " ACI FILTER CONTROL"},
    {0x5C, " ACI AMPLITUDE CONTROL"},
    {0x5D, " ACI LFO PMOD DEPTH"},
    {0x5E, " ACI LFO FMOD DEFrH"},
    {0x5F, " ACI LFO AMOD DEPTH"},
    {0x60, " AC2 CONTROLLER NUMBER"},
    {0x61, " AC2 PITCH CONTROL"},
    {0x62, " AC2 FILTER CONTROL"},
    {0x63, " AC2 AMPLITUDE CONTROL"},
    {0x64, " AC2 LFO PMOD DEPTH"},
    {0x65, " AC2 LFO FMOD DEPTH"},
    {0x66, " AC2 LFO AMOD DEPTH"},
    {0x67, " PORTAMENTO SWITCH"},
    {0x68, " PORTAMENTO TIME"},
    {0x69, " PITCH EG INITIAL LEVEL"},
    {0x6A, " PITCH EG ATTACK TIME"},
    {0x6B, " PITCH EG RELEASE LEVEL"},
    {0x6C, " PITCH EG RELEASE TIME"},
    {0x6D, " VELOCITY LIMIT LOW"},
    {0x6E, " VELOCITY LIMIT HIGH"},
    {0x70, " BEND PITCH LOW CONTROL"},
    {0x71, " FILTER EG DEPTH"},
    {0x72, " EQ BASS"},
    {0x73, " EQ TREBLE"},
    {0x74, " EQ MID-BASS (NOT USED)"},
    {0x75, " EQ MID-TREBLE (NOT USED)"},
    {0x76, " EQ BASS frequency"},
    {0x77, " EQ TREBLE frequency"},
    {0x78, " EQ MID-BASS frequency (NOT USED)"},
    {0x79, " EQ MID-TREBLE frequency (NOT USED)"},
    {0x7A, " EQ BASS Q (NOT USED)"},
    {0x7B, " EQ TREBLE Q (NOT USED)"},
    {0x7C, " EQ MID-BASS Q (NOT USED)"},
    {0x7D, " EQ MID-TREBLE Q (NOT USED)"},
    {0x7E, " EQ BASS shape (NOT USED)"},
    {0x7F, " EQ TREBLE shape (NOT USED)"},
}};

// Part MM, address 09 MM LL; the name follows "Part" and MM + 1.
constexpr std::array<LowByteName, 23> kPartNames = {{
    {0x00, " VL Note Assign"},
    {0x01, " VL reserved"},
    {0x02, " VL NOTE Filter"},
    {0x03, " PRESSURE CONTROL NO."},
    {0x04, " PRESSURE CONTROL DEPTH"},
    {0x05, " EMBOUCHURE CONTROL NO."},
    {0x06, " EMBOUCHURE CONTROL DEPTH"},
    {0x07, " TONGUING CONTROL NO."},
    {0x08, " TONGUING CONTROL DEPTH"},
    {0x09, " SCREAM CONTROL NO."},
    {0x0A, " SCREAM CONTROL DEPTH "},
    {0x0B, " BREATH CONTROL NO."},
    {0x0C, " BREATH CONTROL DEPTH "},
    {0x0D, " GROWL CONTROL NO."},
    {0x0E, " GROWL CONTROL DEPTH "},
    {0x0F, " THROAT FORMANT CONTROL NO."},
    {0x10, " THROAT FORMANT CONTROL DEPTH "},
    {0x11, " HARMONIC ENHANCER CONTROL NO."},
    {0x12, " HARMONIC ENHANCER CONTROL DEPTH "},
    {0x13, " DAMPING CONTROL NO."},
    {0x14, " DAMPING CONTROL DEPTH "},
    {0x15, " ABSORPTION CONTROL NO."},
    {0x16, " ABSORPTION CONTROL DEPTH"},
}};

// Drum setup n, address 3n rr LL; each name is followed by n, " Note " and the note number rr.
constexpr std::array<LowByteName, 39> kDrumSetupNames = {{
    {0x00, "PITCH COARSE Drum "},
    {0x01, "PITCH FINE Drum "},
    {0x02, "LEVEL Drum "},
    {0x03, "ALTERNATE GROUP Drum "},
    {0x04, "PAN Drum "},
    {0x05, "REVERB SEND Drum "},
    {0x06, "CHORUS SEND Drum "},
    {0x07, "VARIATION SEND Drum "},
    {0x08, "KEY ASSIGN Drum "},
    {0x09, "RCVNOTE OFF Drum "},
    {0x0A, "RCVNOTE ON Drum "},
    {0x0B, "FILTER CUTOFF FREQUENCY Drum "},
    {0x0C, "FILTER RESONANCE Drum "},
    {0x0D, "EG ATACK Drum "},
    {0x0E, "EG DECAYI Drum "},
    {0x0F, "EG DECAY2 Drum "},
    {0x20, " EQ BASS  "},
    {0x21, " EQ TREBLE  "},
    {0x22, " EQ MID-BASS (NOT USED)  "},
    {0x23, " EQ MID-TREBLE (NOT USED)  "},
    {0x24, " EQ BASS frequency  "},
    {0x25, " EQ TREBLE frequency  "},
    {0x26, " EQ MID-BASS frequency (NOT USED)  "},
    {0x27, " EQ MID-TREBLE frequency (NOT USED)  "},
    {0x28, " EQ BASS Q (NOT USED)  "},
    {0x29, " EQ TREBLE Q (NOT USED)  "},
    {0x2A, " EQ MID-BASS Q (NOT USED)  "},
    {0x2B, " EQ MID-TREBLE Q (NOT USED)  "},
    {0x2C, " EQ BASS shape (NOT USED)  "},
    {0x2D, " EQ TREBLE shape (NOT USED)  "},
    {0x40, " OUTPUT SELECT  "},
    {0x50, " HIGH PASS FILTER CUTOFF FREQUENCY  "},
    {0x51, " HIGH PASS FILTER RESONANCE (NOT USED)  "},
    {0x60, " VELOCITY PITCH SENSE  "},
    {0x61, " VELOCITY LPF CUTOFF SENSE  "},
    {0x70, " SOURCE DRUM KIT(Bank select MSB)(NOT USED)  "},
    {0x71, " SOURCE DRUM KIT(Bank select LSB)(NOT USED)  "},
    {0x72, " SOURCE DRUM KIT(Program number)(NOT USED)  "},
    {0x73, " SOURCE DRUM KIT(Note number)(NOT USED)  "},
}};

// Address 10 MM LL, the same names for every MM.
constexpr std::array<LowRangeName, 27> kBlock10Names = {{
    {0x00, 0x00, "INPUT GAIN"},
    {0x01, 0x01, "BANK SELECT MSB"},
    {0x02, 0x02, "BANK SELECT LSB"},
    {0x03, 0x03, "PROGRAM NUMBER"},
    {0x04, 0x04, "Rcv CHANNEL"},
    {0x05, 0x0A, "NOT USED"},
    {0x0B, 0x0B, "VOLUME"},
    {0x0C, 0x0D, "NOT USED"},
    {0x0E, 0x0E, "PAN"},
    {0x0F, 0x10, "NOT USED"},
    {0x11, 0x11, "DRY LEVEL"},
    {0x12, 0x12, "CHORUS SEND"},
    {0x13, 0x13, "REVERB SEND"},
    {0x14, 0x14, "VARIATION SEND"},
    {0x30, 0x31, "NOT USED"},
    {0x32, 0x32, "Rcv PROGRAM CHANGE"},
    {0x33, 0x33, "Rcv CONTROL CHANGE"},
    {0x34, 0x38, "NOT USED"},
    {0x39, 0x39, "Rcv VOLUME"},
    {0x3A, 0x3A, "Rcv PAN"},
    {0x3B, 0x3B, "Rcv EXPRESSION"},
    {0x3C, 0x3F, "NOT USED"},
    {0x40, 0x40, "Rcv BANK SELECT"},
    {0x41, 0x58, "NOT USED"},
    {0x59, 0x59, "ACI CONTROLLER NUMBER"},
    {0x5A, 0x5F, "NOT USED"},
    {0xC0, 0xC0, "AC2 CONTROLLER NVMBER"},
}};

// The three address bytes, which XGParameterName takes from message bytes 3, 4 and 5.
struct Address {
    std::uint8_t high;
    std::uint8_t middle;
    std::uint8_t low;

    // Packs the bytes as 0xHHMMLL, so a whole address can be compared with one constant. For
    // example, 06 00 00 gives 6 * 65536 = 0x060000. The largest result, 0xFFFFFF, fits in an int32
    // and in the six hexadecimal digits of the unknown-address text.
    std::int32_t value() const { return high * 65536 + middle * 256 + low; }
};

// Linear search that returns a pointer to the first entry whose `low` equals the byte, or nullptr
// when none does. It serves any entry type with a `low` member, here LowByteName and NumberedName.
// The pointer points into a constexpr table, so it stays valid after the call returns.
template <typename Entry>
const Entry* findLow(std::span<const Entry> table, std::uint8_t low) {
    // The largest table has 119 entries, so a scan per lookup is cheap. Order matters only for
    // which of two equal low bytes would win.
    const auto found =
        std::find_if(table.begin(), table.end(), [low](const Entry& e) { return e.low == low; });
    return found == table.end() ? nullptr : &*found;
}

// Covers the blocks that are named by all three bytes: system 00 00, effect 02 01 and equalizer 02
// 40. It returns nullptr for any other high/middle pair and for a low byte missing from the
// matched table. For example, 02 01 01 has no effect entry for 01. XGParameterName then tries its
// other checks, and since none covers high byte 02, it prints "UNKNOWN PARAMETER:Address =
// <020101>".
const LowByteName* exactName(Address a) {
    if (a.high == 0x00 && a.middle == 0x00)
        return findLow<LowByteName>(kSystemNames, a.low);
    if (a.high == 0x02 && a.middle == 0x01)
        return findLow<LowByteName>(kEffectNames, a.low);
    if (a.high == 0x02 && a.middle == 0x40)
        return findLow<LowByteName>(kEqualizerNames, a.low);
    return nullptr;
}

/// The letters between the address and the last byte, which ends the message.
std::string displayLetters(const std::vector<std::uint8_t>& bytes) {
    // Index of the first byte after the address bytes at indices 3, 4 and 5.
    constexpr std::size_t kFirstLetter = 6;
    // Needs at least one letter plus the final byte; anything shorter gives an empty text, printed
    // as "DISPLAY LETTER<>". With 9 bytes, indices 6 and 7 become the letters and index 8 is
    // dropped.
    if (bytes.size() < kFirstLetter + 2)
        return {};
    // Each byte becomes one char unchanged, with no filtering of non-printing values.
    return std::string(bytes.begin() + kFirstLetter, bytes.end() - 1);
}

// The low byte selects the name. The low nibble of the high byte is the setup number, and the
// middle byte, in decimal, is the note. For example, 31 24 02 gives "LEVEL Drum 1 Note 36". Names
// from low byte 20 on start with a blank and end in two, so 31 24 20 gives " EQ BASS  1 Note 36".
std::optional<std::string> drumSetupName(Address a) {
    const LowByteName* entry = findLow<LowByteName>(kDrumSetupNames, a.low);
    if (entry == nullptr)
        return std::nullopt;
    return std::string(entry->name) + std::to_string(a.high & 0x0F) + " Note " +
           std::to_string(a.middle);
}

// The block number is the middle byte plus one, in decimal. For example, 03 00 00 gives "INSERTION
// EFFECT1 TYPE MSB" and 03 01 0C gives "INSERTION EFFECT2 PART".
std::optional<std::string> insertionEffectName(Address a) {
    const NumberedName* entry = findLow<NumberedName>(kInsertionEffectNames, a.low);
    if (entry == nullptr)
        return std::nullopt;
    return std::string(entry->beforeNumber) + std::to_string(a.middle + 1) +
           std::string(entry->afterNumber);
}

// Shared by the multi part block 08 and the part block 09, which differ only in the table passed
// in. The table names carry their own leading blank, so 08 00 0B gives "Part1 VOLUME" and 09 0F 00
// gives "Part16 VL Note Assign".
std::optional<std::string> partName(std::span<const LowByteName> table, Address a) {
    const LowByteName* entry = findLow<LowByteName>(table, a.low);
    if (entry == nullptr)
        return std::nullopt;
    return "Part" + std::to_string(a.middle + 1) + std::string(entry->name);
}

// Checks each range in table order, and the first one that contains the low byte wins. The middle
// byte is ignored, so 10 00 0B and 10 05 0B both give "VOLUME". A low byte in no range, such as
// 20, gives nullopt.
std::optional<std::string> block10Name(Address a) {
    const auto found =
        std::find_if(kBlock10Names.begin(), kBlock10Names.end(),
                     [a](const LowRangeName& e) { return a.low >= e.first && a.low <= e.last; });
    if (found == kBlock10Names.end())
        return std::nullopt;
    return std::string(found->name);
}

/// The groups that take their name from the high and low byte, whatever the middle byte is.
std::optional<std::string> groupName(Address a) {
    // Masking keeps the upper nibble, so every high byte from 0x30 to 0x3F reaches drumSetupName,
    // and the lower nibble becomes the setup number there.
    if ((a.high & 0xF0) == 0x30)
        return drumSetupName(a);
    // Each case passes on its lookup's result unchanged. A nullopt from a missing low byte
    // therefore reaches XGParameterName, which prints the address as unknown.
    switch (a.high) {
        case 0x03:
            return insertionEffectName(a);
        case 0x08:
            return partName(kMultiPartNames, a);
        case 0x09:
            return partName(kPartNames, a);
        case 0x10:
            return block10Name(a);
        default:
            return std::nullopt;
    }
}

}  // namespace

// Tries the names in a fixed order: the exact tables, the two whole-address constants, high byte
// 07, then the groups. An address that none of them names falls through to the unknown text. Only
// bytes 3 to 5 are read, except for the display letters, which take the rest of the message.
std::string XGParameterName(const sysexEvent& message) {
    const std::vector<std::uint8_t>& bytes = message.bytes;
    // Index 5 is the last address byte read, so a shorter vector would be read past its end.
    if (bytes.size() < 6)
        return "INCOMPLETE PARAMETER ADDRESS";
    const Address a{bytes[3], bytes[4], bytes[5]};
    if (const LowByteName* exact = exactName(a))
        return std::string(exact->name);
    // Only the exact address 06 00 00 has letters. For example, 06 00 01 falls through to
    // groupName, which has no case for 06, and is reported unknown.
    if (a.value() == 0x060000)
        return "DISPLAY LETTER<" + displayLetters(bytes) + ">";
    // The low byte of this address is always 0; it is printed all the same.
    if (a.value() == 0x110000)
        return "A/D SETUP Part = " + std::to_string(a.low);
    // Every middle and low byte under high byte 07 gives this one name, and the bytes after the
    // address are not read.
    if (a.high == 0x07)
        return "DISPLAY BITMAP";
    // *std::move moves the string out of the optional instead of copying it.
    if (auto name = groupName(a))
        return *std::move(name);
    // %06X pads to six upper-case digits with zeros in front, so 02 01 01 prints as "<020101>".
    // The cast to unsigned makes the argument match the %X conversion that the format attribute
    // checks.
    return formatText("UNKNOWN PARAMETER:Address = <%06X>", static_cast<unsigned>(a.value()));
}

}  // namespace qz
