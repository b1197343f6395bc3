// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/midi_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

// Pairs an input number with the exact text expected for it. The name tables below share it.
struct NameCase {
    int number;
    std::string expected;
};

TEST(NoteName, SpellsPitchAndOctaveInFourCharacters) {
    // Naturals get a leading space to fill four characters. C# uses a sharp, while Eb and Bb use
    // flats. The octave is key/12 - 1, so 60 gives 4 and 127 (10*12 + 7) gives G 9.
    const NameCase cases[] = {
        {0, " C-1"},  {1, "C#-1"},  {3, "Eb-1"},  {10, "Bb-1"}, {11, " B-1"}, {12, " C 0"},
        {59, " B 3"}, {60, " C 4"}, {61, " C#4"}, {69, " A 4"}, {70, " Bb4"}, {127, " G 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(NoteName(c.number), c.expected) << "key " << c.number;
}

TEST(NoteName, EveryKeyIsFourCharactersAndKeysOutOfRangeAreNumbers) {
    // Outside 0..127 the key is printed as a number, right-aligned in the same four characters.
    for (int key = 0; key < 128; ++key) EXPECT_EQ(NoteName(key).size(), 4u) << "key " << key;
    EXPECT_EQ(NoteName(128), " 128");
    EXPECT_EQ(NoteName(-1), "  -1");
}

TEST(ControllerName, NamedControllersKeepTheirSpellingOthersAreNumbers) {
    // Spellings such as "Atack" and "Deta" are expected verbatim. Controllers without a name give
    // the bare number, and controller 16 puts its number before the text.
    const NameCase cases[] = {
        {0, "Bank Select MSB(0)"},
        {2, "2"},
        {7, "Main Volume(7)"},
        {8, "8"},
        {16, "16(AC1 Default Num)"},
        {73, "Atack Time(73)"},
        {96, "Deta Increment(96)"},
        {119, "119"},
        {121, "Reset All Controllers(121)"},
        {122, "122"},
        {127, "POLY(127)"},
        {200, "200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ControllerName(c.number), c.expected) << "controller " << c.number;
}

TEST(ProgramName, GeneralMidiOrderWithItsSpellings) {
    // General MIDI names are expected with their table spellings. Numbers outside 0..127 on either
    // side come back as plain numbers.
    const NameCase cases[] = {
        {0, "Acoustic Grand Piano"}, {10, "Music Box"}, {12, "Marinmba"}, {48, "String Emsemble1"},
        {87, "Lead8(bass + lead)"},  {127, "Gunshot"},  {128, "128"},     {-1, "-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramName(c.number), c.expected) << "program " << c.number;
}

TEST(KeySignatureName, NamesBothModesAndStaysInsideItsTable) {
    struct KeyCase {
        int sharpsOrFlats;
        int mode;
        std::string expected;
    };
    // A name exists only for sharpsOrFlats in -7..7 and mode 0 (major) or 1 (minor). Anything else
    // prints both raw values.
    const KeyCase cases[] = {
        {-7, 0, "Cb(B) Major"},
        {-7, 1, "Ab Minor"},
        {0, 0, "C Major"},
        {0, 1, "A Minor"},
        {3, 1, "F# Minor"},
        {7, 0, "C# Major"},
        {7, 1, "A# Minor"},
        {8, 0, "Unknown Key:sf = 8 mi = 0"},
        {-8, 1, "Unknown Key:sf = -8 mi = 1"},
        {0, 2, "Unknown Key:sf = 0 mi = 2"},
        {-7, -1, "Unknown Key:sf = -7 mi = -1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeySignatureName(c.sharpsOrFlats, c.mode), c.expected)
            << c.sharpsOrFlats << "/" << c.mode;
    }
}

}  // namespace
}  // namespace qz
