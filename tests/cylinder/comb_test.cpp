// SPDX-License-Identifier: GPL-3.0-or-later
// Combs: the built-in ones, the user's profiles, and what a damaged profile says.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cylinder/comb.h"
#include "strip/mechanism.h"
#include "support/temp_folder.h"

namespace qz {
namespace {

// The text exercises the reader in every line: a byte order mark before the first comment, and an
// inline comment after the title. A '#' inside "box#2" or the note name "F#5" must not start a
// comment. It also has a negative sounds and an axle of 0.
constexpr const char* kGood =
    "\xEF\xBB\xBF# a kit measured with a tuner\n"
    "title = My box#2 in G  # the second one\n"
    "keys = G4 A4 B4 C5 D5 E5 F#5 G5 G5\n"
    "sounds = -2\n"
    "diameter = 12\nlength = 12\nfirst = 1\npitch = 1.1\npin = 0.7\nheight = 0.9\n"
    "axle = 0\nturn = 12.5\nrecover = 0.4\n";

TEST(Combs, TheBuiltInCombs) {
    const auto& all = builtInCombs();
    // There are exactly two built-in combs, in this order. They share the same eighteen keys and
    // differ in sounds.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "18C");
    EXPECT_EQ(all[1].name, "18Ab");
    EXPECT_EQ(all[0].keys, (std::vector<int>{72, 74, 76, 77, 79, 81, 83, 84, 84, 86, 88, 88, 89, 91,
                                             91, 93, 95, 96}));
    EXPECT_EQ(all[1].keys, all[0].keys);
    EXPECT_EQ(all[0].sounds, 0);
    EXPECT_EQ(all[1].sounds, -4);
    // The 18 keys hold three doubled pitches (84, 88 and 91), so 18 - 3 = 15 distinct keys remain.
    EXPECT_EQ(all[0].distinctKeys().size(), 15u);
    // Tooth 17 of the first comb is expected at 1.35 + 17 × 0.9 = 16.65.
    EXPECT_DOUBLE_EQ(all[0].toothZ(17), 1.35 + 17 * 0.9);
    EXPECT_DOUBLE_EQ(all[0].turn, 16);
    EXPECT_DOUBLE_EQ(all[0].recover, 0.5);
}

TEST(Combs, AUsersProfileIsReadWithNoteNamesCommentsAndAByteOrderMark) {
    const test::TempFolder folder;
    const Comb c = readCombProfile(folder.file("combs/g.comb", kGood));
    // The comb's name comes from the file name without its folder and .comb extension, not from
    // the title.
    EXPECT_EQ(c.name, "g");
    // The inline comment and the spaces before it are dropped, while the '#' in "box#2", with no
    // space before it, stays.
    EXPECT_EQ(c.title, "My box#2 in G");
    // Note names map to MIDI numbers with C4 as 60: G4 is 67 and F#5 is 78. The doubled G5 stays
    // as two keys of 79.
    EXPECT_EQ(c.keys, (std::vector<int>{67, 69, 71, 72, 74, 76, 78, 79, 79}));
    EXPECT_EQ(c.sounds, -2);
    EXPECT_DOUBLE_EQ(c.axle, 0);
    EXPECT_DOUBLE_EQ(c.turn, 12.5);
}

TEST(Combs, AUsersProfileReplacesABuiltInOneOfItsNameAndIsFoundFirst) {
    const test::TempFolder folder;
    // These are a user profile named 18C, a second good one, one whose file name holds a space,
    // and one with nothing but keys.
    folder.file("combs/18C.comb", kGood);
    folder.file("combs/zz.comb", kGood);
    folder.file("combs/bad one.comb", kGood);
    folder.file("combs/broken.comb", "keys = 60\n");
    const CombList list = listCombs(folder.path() + "combs");
    // The user's 18C takes the built-in's place at the front, 18Ab stays second and zz follows.
    // The spaced and incomplete profiles become the two errors instead of combs.
    ASSERT_EQ(list.combs.size(), 3u);
    EXPECT_EQ(list.combs[0].comb.name, "18C");
    EXPECT_TRUE(list.combs[0].yours);
    // Nine keys show that this entry is the user's profile, not the built-in with 18.
    EXPECT_EQ(list.combs[0].comb.keys.size(), 9u);
    EXPECT_EQ(list.combs[1].comb.name, "18Ab");
    EXPECT_EQ(list.combs[2].comb.name, "zz");
    EXPECT_EQ(list.errors.size(), 2u);
    EXPECT_EQ(findComb("18C", folder.path() + "combs").keys.size(), 9u);
    EXPECT_EQ(findComb("18Ab", folder.path() + "combs").keys.size(), 18u);
    // A path to a .comb file is read directly, even with an empty folder argument, and an unknown
    // name throws StripError.
    EXPECT_EQ(findComb(folder.path() + "combs/zz.comb", "").name, "zz");
    EXPECT_THROW(findComb("none", folder.path() + "combs"), StripError);
}

TEST(Combs, ADamagedProfileNamesItsFileLineAndFault) {
    const test::TempFolder folder;
    const std::string good =
        "keys = C5 D5\ndiameter = 13\nlength = 5\nfirst = 1\npitch = 1\n"
        "pin = 0.6\nheight = 0.8\naxle = 2\nturn = 16\nrecover = 0.5\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"keys = C5 H5\n", ":1: keys: \"H5\" is neither"},
        {good + "sounds = 1.5\n", ":11: sounds must be a whole number"},
        {"pitch = 1\nkeys = 60\n", ":2: missing diameter"},
        {good + "colour = red\n", ":11: unknown key \"colour\""},
        {good + "keys = 60\n", ":11: keys is given twice (first on line 1)"},
        {"keys = 120 60\n" + good.substr(good.find('\n') + 1) + "sounds = 40\n",
         ":11: sounds 40 takes the comb beyond"},
        {"keys = 60\n\n", ":2: missing diameter"},
        {std::string("keys = 60\0\n", 11), ":1: not a line of text"},
        {"keys = C5 D5\ndiameter = 13\nlength = 5\nfirst = 1\npitch = 1\npin = 1\n"
         "height = 0.8\naxle = 2\nturn = 16\nrecover = 0.5\n",
         ":6: pin 1 is not less than the pitch 1"},
        {"keys = C5 D5\ndiameter = 13\nlength = 2\nfirst = 1\npitch = 1\npin = 0.6\n"
         "height = 0.8\naxle = 2\nturn = 16\nrecover = 0.5\n",
         ":3: length 2 is too short"},
        {"keys = C5 D5\ndiameter = 13\nlength = 5\nfirst = 1\npitch = 1\npin = 0.6\n"
         "height = 0.8\naxle = 13\nturn = 16\nrecover = 0.5\n",
         ":8: axle 13 leaves nothing"},
        {"keys = C5 D5\ndiameter = 13\nlength = 5\nfirst = 1\npitch = 1\npin = 0.6\n"
         "height = 0.8\naxle = 2\nturn = 16\nrecover = 0.1\n",
         ":10: recover 0.1 s is too short"},
        {"keys = C5 D5\ndiameter = 13\nlength = 5\nfirst = 1\npitch = 1\npin = 0.6\n"
         "height = 0.8\naxle = 2\nturn = nan\nrecover = 0.5\n",
         ":9: turn must be seconds above 0"},
    };
    // Every case rewrites the same x.comb, and each expected message is looked for right after
    // that path.
    for (const auto& [text, message] : cases) {
        const std::string path = folder.file("x.comb", text);
        try {
            readCombProfile(path);
            // This line is reached only if the profile was accepted, which no case here should be.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const StripError& e) {
            // Searching for the path plus the message checks both the file's name and the line it
            // blames, while later wording may vary.
            EXPECT_NE(std::string(e.what()).find(path + message), std::string::npos)
                << e.what() << "\nexpected " << message;
        }
    }
}

}  // namespace
}  // namespace qz
