// SPDX-License-Identifier: GPL-3.0-or-later
#include "vocab/midi_names.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "vocab/text_format.h"

namespace qz {

namespace {

// The names are kept exactly as the player has always printed them, misspellings included:
// logs are compared and searched by their text.

constexpr std::array<std::string_view, 128> kProgramNames = {
    "Acoustic Grand Piano",
    "Bright Acoustic Piano",
    "Electric Grand Piano",
    "Honkey-tonk Piano",
    "Electric Piano1",
    "Electric Piano2",
    "Harpsichord",
    "Clavi",
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marinmba",
    "Xylophone",
    "Tubular Bells",
    "Dulcimer",
    "Drawbar Organ",
    "Percussive Organ",
    "Rock Organ",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    "Acoustic Guitar(nylon)",
    "Acoustic Guitar(steel)",
    "Electric Guitar(jazz)",
    "Electric Guitar(clean)",
    "Electric Guitar(muted)",
    "Overdriven Guitar",
    "Distortion Guitar",
    "Guitar harmonics",
    "Acoustic Bass",
    "Electric Bass(finger)",
    "Electric Bass(pick)",
    "Fretless Bass",
    "Slap Bass1",
    "Slap Bass2",
    "Synth Bass1",
    "Synth Bass2",
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Orchestral Harp",
    "Timpani",
    "String Emsemble1",
    "String Emsemble2",
    "Synth String1",
    "Synth String2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Vox",
    "Orchestra Hit",
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass Section",
    "Synth Brass1",
    "Synth Brass2",
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Blown Bottle",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    "Lead1(square)",
    "Lead2(sawtooth)",
    "Lead3(calliope)",
    "Lead4(chiff)",
    "Lead5(charang)",
    "Lead6(voice)",
    "Lead7(fifths)",
    "Lead8(bass + lead)",
    "Pad1(new age)",
    "Pad2(warm)",
    "Pad3(polysynth)",
    "Pad4(choir)",
    "Pad5(bowed)",
    "Pad6(metallic)",
    "Pad7(halo)",
    "Pad8(sweep)",
    "Fx1(rain)",
    "Fx2(soundtrack)",
    "Fx3(crystal)",
    "Fx4(atmosphere)",
    "Fx5(brightness)",
    "Fx6(goblins)",
    "Fx7(echoes)",
    "Fx8(sci-fi)",
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bag pipe",
    "Fiddle",
    "Shanai",
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird Tweet",
    "Telephone Ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

// One row of the controller table: a controller number and the name printed for it.
struct NamedController {
    int number;
    std::string_view name;
};

// Only these 36 controllers have names; the numbers ascend, but the lookup below searches
// linearly, so that order is not relied on.
constexpr std::array<NamedController, 36> kControllerNames = {{
    {0, "Bank Select MSB(0)"},
    {1, "Modulation(1)"},
    {5, "Portament Time(5)"},
    {6, "Data Entry MSB(6)"},
    {7, "Main Volume(7)"},
    {10, "Panpot(10)"},
    {11, "Expression(11)"},
    {16, "16(AC1 Default Num)"},
    {17, "17(AC2 Default Num)"},
    {32, "Bank Select LSB(32)"},
    {38, "Data Entry LSB(38)"},
    {64, "Sustain(64)"},
    {65, "Portament(65)"},
    {66, "Sostenuto(66)"},
    {67, "Soft Pedal(67)"},
    {71, "Harmonic Content(71)"},
    {72, "Release Time(72)"},
    {73, "Atack Time(73)"},
    {74, "Brightness(74)"},
    {84, "Portament Control(84)"},
    {91, "Reverb(91)"},
    {93, "Chorus(93)"},
    {94, "Variation(94)"},
    {96, "Deta Increment(96)"},
    {97, "Data Decrement(97)"},
    {98, "NRPN LSB(98)"},
    {99, "NRPN MSB(99)"},
    {100, "RPN LSB(100)"},
    {101, "RPN MSB(101)"},
    {120, "All Sound Off(120)"},
    {121, "Reset All Controllers(121)"},
    {123, "All Note Off(123)"},
    {124, "OMNI Off(124)"},
    {125, "OMNI On(125)"},
    {126, "MONO(126)"},
    {127, "POLY(127)"},
}};

// Major keys from 7 flats to 7 sharps, then the minor keys in the same order.
constexpr std::array<std::string_view, 30> kKeyNames = {
    "Cb(B) Major", "Gb Major", "Db Major", "Ab Major", "Eb Major", "Bb Major",
    "F Major",     "C Major",  "G Major",  "D Major",  "A Major",  "E Major",
    "B Major",     "F# Major", "C# Major", "Ab Minor", "Eb Minor", "Bb Minor",
    "F Minor",     "C Minor",  "G Minor",  "D Minor",  "A Minor",  "E Minor",
    "B Minor",     "F# Minor", "C# Minor", "G# Minor", "D# Minor", "A# Minor",
};

// Sharps for C, F and G, flats for E and B; a blank where there is no sign.
constexpr std::array<std::string_view, 12> kPitchClasses = {"C ", "C#", "D ", "Eb", "E ", "F ",
                                                            "F#", "G ", "G#", "A ", "Bb", "B "};

// The range of a seven-bit MIDI data byte, which is also the index range of the program table.
bool isDataByte(int n) {
    return n >= 0 && n <= 127;
}

}  // namespace

void appendNoteName(TextBuffer& out, int key) {
    // A key outside 0 to 127 is printed as its number, right-aligned in four characters, so 200
    // gives " 200".
    if (!isDataByte(key)) {
        appendDecimal(out, key, 4);
        return;
    }
    // The pitch class is two characters, the second a blank for a natural note.
    const std::string_view pitch = kPitchClasses[static_cast<std::size_t>(key % 12)];
    // Octaves are counted so that key 60 is in octave 4 (60 / 12 − 1) and keys 0 to 11 are in
    // octave −1.
    const int octave = key / 12 - 1;
    if (octave >= 0) {
        // A data byte's octave is one digit, so the name is always four characters.
        char* p = out.room(4);
        // Written in place: the leading blank, both pitch characters and the digit, so key 60
        // gives " C 4" and key 61 gives " C#4".
        p[0] = ' ';
        p[1] = pitch[0];
        p[2] = pitch[1];
        p[3] = static_cast<char>('0' + octave);
        out.commit(4);
        return;
    }
    // "-1" takes two characters, so the sign moves into the blank before the letter; a natural
    // note keeps that blank and drops the one after the letter.
    if (pitch[1] == ' ') {
        // Key 0 gives " C-1": blank, letter, then the sign.
        out.append(' ');
        out.append(pitch.substr(0, 1));
    } else {
        // Key 1 gives "C#-1".
        out.append(pitch);
    }
    out.append("-1");
}

void appendControllerName(TextBuffer& out, int controller) {
    // A linear search over the 36 rows; an unnamed or out-of-range number, such as 2 or 300, is
    // written as its number in decimal.
    const auto named =
        std::find_if(kControllerNames.begin(), kControllerNames.end(),
                     [controller](const NamedController& c) { return c.number == controller; });
    if (named == kControllerNames.end()) {
        appendDecimal(out, controller);
        return;
    }
    out.append(named->name);
}

void appendProgramName(TextBuffer& out, int program) {
    // Checking the range first keeps the index within the 128 names; 128 or −1 are written as
    // numbers.
    if (!isDataByte(program)) {
        appendDecimal(out, program);
        return;
    }
    // Program 0 is the table's first name; the number itself is not printed with the name.
    out.append(kProgramNames[static_cast<std::size_t>(program)]);
}

void appendKeySignatureName(TextBuffer& out, int sharpsOrFlats, int mode) {
    // Both checks come before the index is formed, so the index always falls within the 30 names.
    if (sharpsOrFlats < -7 || sharpsOrFlats > 7 || (mode != 0 && mode != 1)) {
        // The raw values are echoed so that a damaged key signature can still be read in the log;
        // sharpsOrFlats 9 with mode 0 lands here.
        out.append("Unknown Key:sf = ");
        appendDecimal(out, sharpsOrFlats);
        out.append(" mi = ");
        appendDecimal(out, mode);
        return;
    }
    // Majors take indices 0 to 14 and minors 15 to 29: no sharps or flats in major gives 7, C
    // Major, and three flats (−3) in minor gives −3 + 7 + 15 = 19, C Minor.
    out.append(kKeyNames[static_cast<std::size_t>(sharpsOrFlats + 7 + 15 * mode)]);
}

// Each of these wrappers builds its text in a fresh TextBuffer with the matching append function
// and returns the finished string.
std::string NoteName(int key) {
    TextBuffer out;
    appendNoteName(out, key);
    return out.str();
}

std::string ControllerName(int controller) {
    TextBuffer out;
    appendControllerName(out, controller);
    return out.str();
}

std::string ProgramName(int program) {
    TextBuffer out;
    appendProgramName(out, program);
    return out.str();
}

std::string KeySignatureName(int sharpsOrFlats, int mode) {
    TextBuffer out;
    appendKeySignatureName(out, sharpsOrFlats, mode);
    return out.str();
}

}  // namespace qz
