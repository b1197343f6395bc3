// SPDX-License-Identifier: GPL-3.0-or-later
// The listener's roles on top of classification, and the listener's transposition.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/song_builder.h"
#include "arrange/track_roles.h"

namespace qz {
namespace {

using test::SongBuilder;

/// A conductor track and four voices on channels 0-3: a lead entering in bar 2 under a faster
/// tempo, a low bass, a busy pad and a sparse effect voice that starts at once.
struct FourVoices {
    // Classification runs once, after finish() has set the song's extents. Every case below passes
    // this same `classified` value, so each case's expectations are measured against the
    // classification and not against the case before it.
    FourVoices() {
        midiTrack& conductor = b.track("Conductor");
        b.tempo(conductor, 0, 500000);
        b.tempo(conductor, 1920, 400000);
        midiTrack& lead = b.track("Lead");
        // The lead has 24 notes every 480 ticks from tick 1920, where the tempo turns to 400000,
        // so while it is the melody the base tempo is 400000.
        for (int i = 0; i < 24; ++i) b.note(lead, 1920 + 480 * i, 72 + (i % 5), 400, 0, 120);
        midiTrack& bass = b.track("Bass");
        for (int i = 0; i < 28; ++i) b.note(bass, 480 * i, 36 + (i % 3), 300, 1);
        midiTrack& pad = b.track("Pad");
        // The pad has 112 notes every 120 ticks, more than any other voice, which makes it the
        // busiest track (index 3).
        for (int i = 0; i < 112; ++i) b.note(pad, 120 * i, 60 + (i % 7), 100, 2, 70);
        midiTrack& effect = b.track("Effect");
        // The effect has notes at 0, 3360, 6720 and 10080. It starts at once, under tempo 500000,
        // so choosing it as melody gives a base tempo of 500000.
        for (int i = 0; i < 4; ++i) b.note(effect, 3360 * i, 90, 60, 3, 50);
        b.finish();
        classified = classifyTracks(b.song);
    }

    /// The source tracks of the notes the box plays at `size` with `choices`.
    std::set<int> heard(int size, const RoleChoices& choices) {
        // Each call arranges into a fresh PlayListOwner, so nothing from an earlier size or case
        // is left in the list it reads.
        ArrangementOptions options;
        options.selectSize(size);
        options.roleChoices = choices;
        PlayListOwner owner(b.song);
        // The choices are applied to the song's tracks before arranging, because arrange reads the
        // roles stored on the tracks.
        applyRoleChoices(b.song, classified, choices);
        arrange(b.song, owner.list(), options);
        std::set<int> tracks;
        for (const anyEvent* e : owner.list().events) tracks.insert(e->sourceTrack);
        return tracks;
    }

    SongBuilder b;
    SongRoles classified;
};

TEST(RoleChoices, ApplyOnTopOfClassificationInTheOrderGiven) {
    // The one-letter aliases keep each row of the table short.
    constexpr auto M = ChosenRole::Melody;
    constexpr auto B = ChosenRole::Bass;
    constexpr auto U = ChosenRole::Busiest;
    constexpr auto O = ChosenRole::Other;
    constexpr auto X = ChosenRole::Off;
    struct Case {
        const char* what;
        RoleChoices choices;
        std::array<int, 3> bassMelodyBusiest;
        std::array<int, 5> trackRoles;
        std::array<int, 4> channelRoles;  // channels 0-3; the others stay -1
        std::int32_t baseTempo;
        std::set<int> heardAtMicro;
        std::set<int> heardAtNotLittle;
    };
    // Role numbers as the table reads them: Other 0, Bass 1, Melody 2, Busiest 3. For example, {4,
    // M} sets melodyTrack to 4 and gives track 4 and its channel 3 role 2. Track 1 keeps role 2,
    // so kMicro hears both 1 and 4.
    const Case cases[] = {
        {"as classified", {}, {2, 1, 3}, {0, 2, 1, 3, 0}, {2, 1, 3, 0}, 400000, {1}, {1, 2, 3, 4}},
        {"another melody brings its tempo; the old one keeps its role",
         {{4, M}},
         {2, 4, 3},
         {0, 2, 1, 3, 2},
         {2, 1, 3, 2},
         500000,
         {1, 4},
         {1, 2, 3, 4}},
        {"off leaves the index and silences the track",
         {{1, X}},
         {2, 1, 3},
         {0, 0, 1, 3, 0},
         {-1, 1, 3, 0},
         400000,
         {},
         {2, 3, 4}},
        {"the last choice of a track counts",
         {{1, X}, {1, M}},
         {2, 1, 3},
         {0, 2, 1, 3, 0},
         {2, 1, 3, 0},
         400000,
         {1},
         {1, 2, 3, 4}},
        {"roles swapped",
         {{2, U}, {3, B}},
         {3, 1, 2},
         {0, 2, 3, 1, 0},
         {2, 3, 1, 0},
         400000,
         {1},
         {1, 2, 3, 4}},
        {"a melody made bass and the effect the tune",
         {{1, B}, {4, M}},
         {1, 4, 3},
         {0, 1, 1, 3, 2},
         {1, 1, 3, 2},
         500000,
         {4},
         {1, 2, 3, 4}},
        {"each index is the last track named with its role",
         {{3, M}, {3, B}},
         {3, 3, 3},
         {0, 2, 1, 1, 0},
         {2, 1, 1, 0},
         500000,
         {1},
         {1, 2, 3, 4}},
        {"other on a track without a channel changes no channel",
         {{0, O}, {4, O}},
         {2, 1, 3},
         {0, 2, 1, 3, 0},
         {2, 1, 3, 0},
         400000,
         {1},
         {1, 2, 3, 4}},
    };
    // One song serves all the cases in sequence. The expected track roles still require each
    // application to start over from the classification: track 2 is back to bass right after
    // "roles swapped".
    FourVoices song;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SongRoles roles = applyRoleChoices(song.b.song, song.classified, c.choices);
        // The extra parentheses stop the commas of the brace list from being read as separate
        // macro arguments.
        EXPECT_EQ((std::array<int, 3>{roles.bassTrack, roles.melodyTrack, roles.busiestTrack}),
                  c.bassMelodyBusiest);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(song.b.song.track(k)->role, c.trackRoles[k]) << k;
        for (int ch = 0; ch < 16; ++ch)
            EXPECT_EQ(roles.channelRoles[ch], ch < 4 ? c.channelRoles[ch] : -1) << ch;
        EXPECT_EQ(baseTempo(song.b.song, roles), c.baseTempo);
        // The rows show that kMicro plays every track whose role is Melody, not just the
        // melodyTrack index. With {{3, M}, {3, B}} it hears track 1, and when track 1 is Off it
        // hears nothing.
        EXPECT_EQ(song.heard(kMicro, c.choices), c.heardAtMicro);
        EXPECT_EQ(song.heard(kNotLittle, c.choices), c.heardAtNotLittle);
    }
}

// The song has tracks 0-4, so the choice for track 5 is outside it. choiceOutsideSong returns that
// choice, and applyRoleChoices skips it: only {2, Melody} takes effect, and the bass stays at the
// classified index 2.
TEST(RoleChoices, ChoicesOutsideTheSongAreFoundAndPassedOver) {
    FourVoices song;
    const RoleChoices choices{{2, ChosenRole::Melody}, {5, ChosenRole::Bass}};
    ASSERT_TRUE(choiceOutsideSong(song.b.song, choices));
    EXPECT_EQ(choiceOutsideSong(song.b.song, choices)->track, 5);
    EXPECT_FALSE(choiceOutsideSong(song.b.song, {{4, ChosenRole::Off}}));
    const SongRoles roles = applyRoleChoices(song.b.song, song.classified, choices);
    EXPECT_EQ(roles.melodyTrack, 2);
    EXPECT_EQ(roles.bassTrack, 2);
}

// Each chosen role must survive a round trip through its name.
TEST(RoleChoices, NamesReadBackAndTheLastChoiceDecidesWhatIsLeftOut) {
    for (const ChosenRole r : {ChosenRole::Melody, ChosenRole::Bass, ChosenRole::Busiest,
                               ChosenRole::Other, ChosenRole::Off})
        EXPECT_EQ(chosenRoleNamed(chosenRoleName(r)), r);
    // "Melody" is not a name chosenRoleName produces, so it reads back as nothing.
    EXPECT_FALSE(chosenRoleNamed("Melody"));
    EXPECT_FALSE(chosenRoleNamed(""));
    // The last choice made for a track decides whether it is left out. A choice for another track
    // does not count.
    EXPECT_TRUE(isLeftOut({{1, ChosenRole::Melody}, {1, ChosenRole::Off}}, 1));
    EXPECT_FALSE(isLeftOut({{1, ChosenRole::Off}, {1, ChosenRole::Bass}}, 1));
    EXPECT_FALSE(isLeftOut({{1, ChosenRole::Off}}, 2));
}

/// keys of the played notes of `track`, in list order
std::vector<int> keysOf(const midiTrack& list, int track) {
    std::vector<int> keys;
    for (const anyEvent* e : list.events) {
        // Keys are gathered in play-list order, so the expected vectors follow the notes' ticks.
        if (e->sourceTrack == track)
            keys.push_back(static_cast<const NoteOnEvent*>(e)->key);
    }
    return keys;
}

TEST(Transpose, MovesEveryPitchedNoteBeforeFoldingAndUndoesWithTheArrangement) {
    SongBuilder b;
    b.track("Conductor");
    midiTrack& melody = b.track("Melody");
    b.note(melody, 0, 60, 400);
    b.note(melody, 480, 67, 400);
    midiTrack& low = b.track("Low");
    b.note(low, 0, 40, 400, 1);
    b.note(low, 480, 30, 400, 1);
    midiTrack& mixed = b.track("Mixed");
    b.note(mixed, 960, 70, 400, 2);
    b.note(mixed, 960, 38, 400, 9);  // a drum sound on the drum channel
    midiTrack& drums = b.track("Drums");
    b.note(drums, 0, 36, 100, 9);
    b.finish();
    // Roles are set by hand after the statistics, without classifyTracks, so only the Melody and
    // Bass tracks carry a role.
    computeTrackStatistics(b.song);
    setRole(melody, TrackRole::Melody);
    setRole(low, TrackRole::Bass);

    PlayListOwner owner(b.song);
    ArrangementOptions options;
    options.selectSize(kMonster);  // 48/115, melody and bass unfolded, drums played
    options.transpose = 5;
    arrange(b.song, owner.list(), options);
    // Transposing by 5 gives 60→65 and 67→72. The bass also moves unfolded at this size: 40→45 and
    // 30→35. The drum track keeps 36.
    EXPECT_EQ(keysOf(owner.list(), 1), (std::vector<int>{65, 72}));
    EXPECT_EQ(keysOf(owner.list(), 2), (std::vector<int>{45, 35}));
    EXPECT_EQ(keysOf(owner.list(), 3), (std::vector<int>{75, 50}));  // folded, not transposed
    EXPECT_EQ(keysOf(owner.list(), 4), (std::vector<int>{36}));

    // Micro (92/115): the melody's octave shift is taken from its transposed lowest key, 60 - 3.
    owner.list().releaseOwnedEvents();
    options.selectSize(kMicro);
    options.transpose = -3;
    arrange(b.song, owner.list(), options);
    // The transposed keys 57 and 64 are each raised by 36, which gives 93 and 100.
    EXPECT_EQ(keysOf(owner.list(), 1), (std::vector<int>{93, 100}));

    owner.list().releaseOwnedEvents();
    options.selectSize(kMonster);
    // With a transpose of 0 the original keys come back, so no earlier transposition was left on
    // the song's notes.
    options.transpose = 0;
    arrange(b.song, owner.list(), options);
    EXPECT_EQ(keysOf(owner.list(), 1), (std::vector<int>{60, 67}));
    EXPECT_EQ(keysOf(owner.list(), 3), (std::vector<int>{70, 50}));
}

// The tempo is scaled by 100 / speed, e.g. 600000 × 100 / 150 = 400000, and the result is kept
// within 1..0xFFFFFF. So 1 at 200 % stays 1 rather than 0, and 0xFFFFFF at 25 % does not grow.
TEST(Speed, ScalesTheTempoWithinWhatATempoEventHolds) {
    EXPECT_EQ(tempoAtSpeed(500000, 100), 500000);
    EXPECT_EQ(tempoAtSpeed(500000, 200), 250000);
    EXPECT_EQ(tempoAtSpeed(500000, 25), 2000000);
    EXPECT_EQ(tempoAtSpeed(600000, 150), 400000);
    EXPECT_EQ(tempoAtSpeed(0xFFFFFF, 25), 0xFFFFFF);
    EXPECT_EQ(tempoAtSpeed(1, 200), 1);
}

}  // namespace
}  // namespace qz
