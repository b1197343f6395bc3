// SPDX-License-Identifier: GPL-3.0-or-later
// Mechanisms: the built-in combs, note names, the user's profiles and what a damaged one says.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "strip/mechanism.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

// The list is checked by position, so the indexes below depend on this order: 1 is "20", 2 is
// "30F", 3 is "30C" and 4 is "33". Every comb must keep its keys ascending.
TEST(Mechanisms, TheBuiltInCombs) {
    const auto& all = builtInMechanisms();
    std::vector<std::string> names;
    for (const Mechanism& m : all) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"15", "20", "30F", "30C", "33"}));
    // "30F" and "30C" both have 30 lines but differ in their keys. 30F has 69 and 70 side by side
    // at indexes 7 and 8, and 30C has 65 at index 8.
    const std::vector<int> lines{15, 20, 30, 30, 33};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].lines(), lines[i]) << all[i].name;
        EXPECT_TRUE(std::is_sorted(all[i].keys.begin(), all[i].keys.end())) << all[i].name;
    }
    EXPECT_EQ(all[2].keys[7], 69);
    EXPECT_EQ(all[2].keys[8], 70);
    EXPECT_EQ(all[2].keys.back(), 93);
    EXPECT_EQ(all[3].keys[8], 65);
    EXPECT_EQ(all[3].keys[27], 84);
    EXPECT_EQ(all[4].keys[1], 50);
    // lineOf gives the index of a key on the comb, or -1 for a key the comb lacks. Here 93 is the
    // last of the 20 lines, and 61 is not on the comb at all.
    EXPECT_EQ(all[1].lineOf(93), 19);
    EXPECT_EQ(all[1].lineOf(61), -1);
    EXPECT_DOUBLE_EQ(all[4].lineOffset(2), 5.3 + 2 * 1.8);
}

// Names count C4 as key 60 and spell accidentals as sharps. parseKey also accepts a bare number, a
// lower-case letter and flats, so "Bb3" gives 58.
TEST(Mechanisms, NoteNames) {
    EXPECT_EQ(keyName(60), "C4");
    EXPECT_EQ(keyName(70), "A#4");
    EXPECT_EQ(keyName(0), "C-1");
    for (const auto& [text, key] : std::vector<std::pair<std::string, int>>{{"60", 60},
                                                                            {"C4", 60},
                                                                            {"A#4", 70},
                                                                            {"Bb3", 58},
                                                                            {"f3", 53},
                                                                            {"C-1", 0},
                                                                            {"G9", 127}}) {
        EXPECT_EQ(parseKey(text), key) << text;
    }
    // Rejected inputs include an empty string, an unknown letter, a missing octave and a number
    // outside 0-127. Names that land outside that range are refused too: G#9 would be 128 and Cb-1
    // would be -1.
    for (const char* wrong : {"", "H4", "C", "C#", "128", "G#9", "Cb-1", "C+4", "4C", "-1"})
        EXPECT_FALSE(parseKey(wrong)) << wrong;
}

// A profile is made of "key = value" lines. Keys may be separated by blanks or commas and may mix
// note names with numbers. A trailing comment after a blank is dropped, and the mechanism's name
// comes from the file name without ".box".
TEST(Profiles, AUsersBoxIsReadListedAndFoundByNameOrPath) {
    const test::TempFolder folder;
    const std::string path =
        folder.file("boxes/kalimba.box",
                    "# my 8-note box\n"
                    "title = Eight of C\n"
                    "keys = C4 D4 E4 F4, G4 A4 B4 72   # a comment\n"
                    "sounds = 12\n"
                    "width=30\n"
                    "edge = 5\n pitch = 2.5\n hole = 2\n gap = 6\n feed = 5.5\n");
    // A file without the ".box" ending is not listed, so the count below is 5 built-ins plus "aa"
    // and "kalimba".
    folder.file("boxes/notes.txt", "not a profile");
    const Mechanism m = readMechanismProfile(path);
    EXPECT_EQ(m.name, "kalimba");
    EXPECT_EQ(m.title, "Eight of C");
    EXPECT_EQ(m.keys, (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72}));
    EXPECT_EQ(m.sounds, 12);
    EXPECT_DOUBLE_EQ(m.width, 30);
    EXPECT_DOUBLE_EQ(m.pitch, 2.5);
    EXPECT_DOUBLE_EQ(m.feed, 5.5);
    EXPECT_EQ(m.path, path);

    folder.file("boxes/aa.box",
                "keys = 60 62\nwidth = 20\nedge = 5\npitch = 2\nhole = 1.5\n"
                "gap = 5\nfeed = 5\n");
    // The built-ins come first in their own order, then the user's profiles ordered by name, so
    // "aa" comes before "kalimba".
    const MechanismList list = listMechanisms(folder.path() + "boxes");
    ASSERT_EQ(list.mechanisms.size(), 7u);
    EXPECT_EQ(list.mechanisms[4].name, "33");
    EXPECT_EQ(list.mechanisms[5].name, "aa");
    EXPECT_EQ(list.mechanisms[5].title, "aa");  // no title: the name
    EXPECT_EQ(list.mechanisms[6].name, "kalimba");
    EXPECT_TRUE(list.errors.empty());

    // findMechanism takes either a name, looked up in the folder and among the built-ins, or a
    // path to a profile. An unknown name, a missing file and a folder ending in ".box" each throw
    // StripError.
    EXPECT_EQ(findMechanism("kalimba", folder.path() + "boxes").path, path);
    EXPECT_EQ(findMechanism(path, "").name, "kalimba");
    EXPECT_EQ(findMechanism("30C", folder.path() + "boxes").lines(), 30);
    EXPECT_THROW(findMechanism("31", folder.path() + "boxes"), StripError);
    EXPECT_THROW(findMechanism(folder.path() + "missing.box", ""), StripError);
    EXPECT_THROW(findMechanism(folder.folder("boxes/folder.box"), ""), StripError);
    // The folder named "folder.box" is skipped by the listing and is not reported as an error.
    EXPECT_EQ(listMechanisms(folder.path() + "boxes").mechanisms.size(), 7u);  // not a profile
}

// The byte order mark before the first "#" must not stop that line from being read as a comment.
TEST(Profiles, SharpsAreNoteNamesAndAByteOrderMarkIsPassedOver) {
    const test::TempFolder folder;
    // A `#` starts a comment only at the line's start or after a blank.
    const std::string path =
        folder.file("sharp.box",
                    "\xEF\xBB\xBF# a box in G\n"
                    "title = No.#1 box\t# its own words\n"
                    "keys = D4 E4 F#4 G4 A4,B4 C5 C#5 D5 #the rest are missing\n"
                    "width = 30\nedge = 5\npitch = 2.5\nhole = 2\ngap = 6\nfeed = 5.5 #mm\n");
    const Mechanism m = readMechanismProfile(path);
    EXPECT_EQ(m.title, "No.#1 box");
    // F#4 and C#5 are read as notes (66 and 73), not as the start of comments, because no blank
    // comes before their "#".
    EXPECT_EQ(m.keys, (std::vector<int>{62, 64, 66, 67, 69, 71, 72, 73, 74}));
    EXPECT_DOUBLE_EQ(m.feed, 5.5);
}

// A profile named like a built-in takes that built-in's place at index 1, so the list still has 5
// entries. replacesBuiltIn is true only for that entry.
TEST(Profiles, AUsersProfileReplacesTheBuiltInOfItsNameAndANameHoldsNoBlank) {
    const test::TempFolder folder;
    const std::string mine =
        folder.file("boxes/20.box",
                    "title = My own 20\nkeys = C4 D4 E4 F4 G4 A4 B4 C5\nwidth = 30\nedge = 5\n"
                    "pitch = 2.5\nhole = 2\ngap = 6\nfeed = 5.5\n");
    const std::string spaced = folder.file("boxes/my box.box", "keys = C4\n");
    const MechanismList list = listMechanisms(folder.path() + "boxes");
    ASSERT_EQ(list.mechanisms.size(), 5u);  // every name once, in the built-in's place
    EXPECT_EQ(list.mechanisms[1].title, "My own 20");
    EXPECT_TRUE(list.replacesBuiltIn(list.mechanisms[1]));
    EXPECT_FALSE(list.replacesBuiltIn(list.mechanisms[0]));
    EXPECT_EQ(findMechanism("20", folder.path() + "boxes").path, mine);
    // A built-in has an empty path, which is how it differs from a loaded profile.
    EXPECT_EQ(findMechanism("15", folder.path() + "boxes").path, "");
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0],
              spaced + ": a box's name holds no space: rename the file without one");
}

// Each message is the file's path, a colon, the line number and the text. A missing key is
// reported one line past the last line, and a duplicate names both lines.
TEST(Profiles, EveryMissingOrImpossibleValueNamesItsFileAndLine) {
    const std::string good =
        "keys = 60 62 64\nwidth = 20\nedge = 5\npitch = 2\nhole = 1.5\n"
        "gap = 5\nfeed = 5";
    // In the "too narrow" case, the needed 11.75 mm equals edge 5, plus three pitches of 2, plus
    // half of the 1.5 hole.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"keys = 60 62\nwidth = 20\nedge = 5\npitch = 2\nhole = 1.5\ngap = 5\n\n",
         "7: missing feed"},
        {"", "1: missing keys"},
        {"keys = 60 62 61\n", "1: keys must ascend: 61 follows D4"},
        {"keys = 60 H4\n",
         "1: keys: \"H4\" is neither a MIDI key 0-127 nor a note name such as A#4"},
        {good + "\nkeys = 60\n", "8: keys is given twice (first on line 1)"},
        {"colour = red\n" + good, "1: unknown key \"colour\""},
        {"# fine\nwidth 20\n", "2: expected key = value"},
        {"title =\n" + good, "1: title has no value"},
        {"sounds = 1.5\n" + good,
         "1: sounds must be a whole number of semitones from -48 to 48, "
         "not \"1.5\""},
        {"sounds = 48\nkeys = 60 100\nwidth = 20\nedge = 5\npitch = 2\nhole = 1.5\ngap = 5\n"
         "feed = 5\n",
         "1: sounds 48 takes the comb beyond the MIDI keys 0-127"},
        {"keys = 60 62\nwidth = -20\n",
         "2: width must be a length in millimetres above 0 and at "
         "most 1000, not \"-20\""},
        {"keys = 60 62\nwidth = 20\nedge = 5\npitch = 2\nhole = 2.5\ngap = 5\nfeed = 5\n",
         "5: hole 2.5 is larger than the pitch 2: holes of neighbouring lines would meet"},
        {"keys = 60 62\nwidth = 20\nedge = 5\npitch = 2\nhole = 1.5\ngap = 1\nfeed = 5\n",
         "6: gap 1 is less than the hole 1.5: holes on one line would meet"},
        {"keys = 60 62\nwidth = 20\nedge = 0.5\npitch = 2\nhole = 1.5\ngap = 5\nfeed = 5\n",
         "3: edge 0.5 leaves no room for half a hole at the strip's edge"},
        {"keys = C4 C5 C6 C7\nwidth = 10\nedge = 5\npitch = 2\nhole = 1.5\ngap = 5\nfeed = 5\n",
         "2: width 10 is too narrow: the 4 lines need 11.75 mm"},
        {"keys = 60\nwidth = 151\nedge = 5\npitch = 2\nhole = 1.5\ngap = 5\nfeed = 5\n",
         "2: width 151 is wider than 150 mm"},
        {std::string("keys = 60\0 62\n", 14) + "width = 20\n", "1: not a line of text"},
    };
    // Every case rewrites the same "bad.box", so afterwards the folder holds only the last case,
    // the one with the NUL byte.
    const test::TempFolder folder;
    for (const auto& [content, error] : cases) {
        const std::string path = folder.file("bad.box", content);
        try {
            readMechanismProfile(path);
            ADD_FAILURE() << "accepted: " << content;
        } catch (const StripError& e) {
            EXPECT_EQ(e.what(), path + ":" + error);
        }
    }
    // Listed with the others, a damaged profile is an error of its own.
    const MechanismList list = listMechanisms(folder.path());
    EXPECT_EQ(list.mechanisms.size(), 5u);
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0].rfind(folder.path() + "bad.box:1: ", 0), 0u) << list.errors[0];
}

// A named pipe would block a plain open until some writer appears. Reading must turn it down as
// not a regular file, and the listing must report the same message.
TEST(Profiles, AFifoInAProfilesPlaceIsToldWithoutWaitingForAWriter) {
    const test::TempFolder folder;
    const std::string fifo = folder.path() + "pipe.box";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(readMechanismProfile(fifo), StripError);
    const MechanismList list = listMechanisms(folder.path());
    EXPECT_EQ(list.mechanisms.size(), 5u);
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0], "Cannot open file \"" + fifo + "\": it is not a regular file.");
}

/// Sets an environment variable for the life of the object.
class ScopedVariable {
  public:
    // The earlier value is copied before it is overwritten, so the destructor can restore it.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value, 1);
    }
    // A variable that was unset before is unset again rather than left empty.
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Not owned, so the string passed in must outlive the object. The string literals used here
    // do.
    const char* name_;
    // Empty when the variable was unset at construction.
    std::optional<std::string> old_;
};

// An absolute XDG_DATA_HOME is used as the base, with "qazmir/boxes" added to it. Otherwise the
// base is HOME plus ".local/share".
TEST(Profiles, TheUsersFolderFollowsXdgDataHome) {
    const ScopedVariable home("HOME", "/home/someone");
    {
        // The inner scope restores the earlier XDG_DATA_HOME before the relative value is set.
        const ScopedVariable data("XDG_DATA_HOME", "/data");
        EXPECT_EQ(userBoxFolder(), "/data/qazmir/boxes");
    }
    const ScopedVariable relative("XDG_DATA_HOME", "relative");  // not absolute: ignored
    EXPECT_EQ(userBoxFolder(), "/home/someone/.local/share/qazmir/boxes");
}

}  // namespace
}  // namespace qz
