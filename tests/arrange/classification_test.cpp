// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "arrange/arrangement.h"
#include "arrange/song_builder.h"
#include "arrange/track_roles.h"

namespace qz {
namespace {

using test::SongBuilder;

std::array<std::int32_t, 16> noChannelRoles() {
    std::array<std::int32_t, 16> r;
    r.fill(-1);
    return r;
}

TEST(MelodyScore, EveryTermOfAHandCheckedTrack) {
    SongBuilder b(100);
    midiTrack& t = b.track("Piano");
    b.note(t, 0, 60, 100);
    b.note(t, 100, 64, 100);
    b.note(t, 200, 67, 100);
    b.note(t, 300, 72, 50);
    t.endTick = 1000;
    computeTrackStatistics(b.finish());

    EXPECT_EQ(t.noteCount, 4);
    EXPECT_EQ(t.minKey, 60);
    EXPECT_EQ(t.maxKey, 72);
    EXPECT_EQ(t.averageKey, 65);       // 263 / 4
    EXPECT_EQ(t.keyVariance, 19);      // (25 + 1 + 4 + 49) / 4
    EXPECT_EQ(t.averageDuration, 87);  // 350 / 4
    EXPECT_EQ(t.durationVariance, 4);  // (3 × 169 + 1369) / 4 = 469, × 100 / 100 / 100
    EXPECT_EQ(t.averageVelocity, 100);
    EXPECT_EQ(t.sameTickCount, 0);
    // coverage 100: 10²; loudness (127 - 100) × 10; spacing 1000 × 100 / 100 / 4 = 250:
    // (250 - 150) × 10; key variance 19: nothing; duration variance 4: 46²; average key 65:
    // nothing.
    EXPECT_EQ(t.melodyScore, 100 + 270 + 1000 + 2116);
}

TEST(MelodyScore, TrackNameOverridesOrScalesTheScore) {
    struct Case {
        const char* name;
        std::int32_t score;
    };
    for (const Case& c : {Case{"Piano", 3486}, Case{"melody", 0}, Case{"MeLoDy", 0},
                          Case{"Lead Melody 2", 348}, Case{"Mellow", 1743}, Case{"melody ", 348}}) {
        SongBuilder b(100);
        midiTrack& t = b.track(c.name);
        b.note(t, 0, 60, 100);
        b.note(t, 100, 64, 100);
        b.note(t, 200, 67, 100);
        b.note(t, 300, 72, 50);
        t.endTick = 1000;
        computeTrackStatistics(b.finish());
        EXPECT_EQ(t.melodyScore, c.score) << c.name;
    }
}

/// Seven notes whose loudness, keys and durations add nothing to the score, so that only the
/// coverage and spacing terms count: division 1000, so spacing = span / 70.
class QuietTrack {
  public:
    QuietTrack(std::int32_t span, std::int32_t songSpan) : t(b.track()) {
        const int keys[] = {58, 64, 70, 58, 64, 70, 64};            // average 64, variance 20
        const int durations[] = {0, 2000, 0, 2000, 0, 2000, 1000};  // duration variance 85
        for (int i = 0; i < 7; ++i) b.note(t, 500 * i, keys[i], durations[i], 0, 127);
        b.finish();
        t.endTick = span;
        b.song.firstNoteTick = 0;
        b.song.lastTick = songSpan;
        computeTrackStatistics(b.song);
    }
    SongBuilder b{1000};
    midiTrack& t;
};

TEST(MelodyScore, CoverageAndSpacingBoundaries) {
    struct Case {
        std::int32_t span;
        std::int32_t songSpan;
        std::int32_t score;
    };
    const Case cases[] = {
        {9000, 10000, 0},        // coverage 90
        {8000, 10000, 0},        // coverage 80
        {7900, 10000, 1},        // coverage 79: 1²
        {6000, 10000, 400},      // coverage 60: 20²
        {5900, 10000, 71 * 71},  // coverage 59: (80 - 59 + 50)²
        {9100, 10000, 1},        // coverage 91
        {5600, 6500, 0},         // spacing 80
        {5530, 6500, 21 * 21},   // spacing 79: (100 - 79)²
        {10500, 12000, 0},       // spacing 150
        {10570, 12000, 10},      // spacing 151: (151 - 150) × 10
        {8000, 0, 100},          // a song without length: the track covers all of it
    };
    for (const Case& c : cases) {
        QuietTrack q(c.span, c.songSpan);
        EXPECT_EQ(q.t.keyVariance, 20);
        EXPECT_EQ(q.t.durationVariance, 85);
        EXPECT_EQ(q.t.melodyScore, c.score) << "span " << c.span << " of " << c.songSpan;
    }
}

TEST(MelodyScore, DivisionZeroCountsInSingleTicks) {
    SongBuilder b(0);
    midiTrack& t = b.track();
    b.note(t, 0, 60, 10);
    b.note(t, 10, 62, 30);
    t.endTick = 100;
    computeTrackStatistics(b.finish());
    EXPECT_EQ(t.durationVariance, 10000);  // 100 × 100 / 1 / 1
    EXPECT_GT(t.melodyScore, 0);
}

TEST(MelodyScore, LongDurationsNeitherOverflowNorLosePrecision) {
    SongBuilder b(65535);
    midiTrack& t = b.track();
    // Squared deviations of 9e16 over 128 notes sum beyond 64 bits.
    for (int i = 0; i < 128; ++i) b.note(t, i, 60, i % 2 == 0 ? 0 : 600'000'000);
    computeTrackStatistics(b.finish());
    EXPECT_EQ(t.averageDuration, 300'000'000);
    EXPECT_EQ(t.durationVariance, 2'095'539'743);  // 9e16 × 100 / 65535 / 65535

    // One note far longer than the rest: its deviation squared needs 59 bits and stays exact.
    SongBuilder c(30000);
    midiTrack& u = c.track();
    for (int i = 0; i < 1000; ++i) c.note(u, i, 60, 10);
    c.note(u, 1000, 60, 600'000'000);
    computeTrackStatistics(c.finish());
    EXPECT_EQ(u.averageDuration, 599'410);
    EXPECT_EQ(u.durationVariance, 39'920'118);
}

TEST(MelodyScore, NoNotesScoresTenMillionAndRaisesEndTickToTheLastEvent) {
    SongBuilder b;
    midiTrack& t = b.track();
    b.program(t, 700, 5);
    t.endTick = 10;
    computeTrackStatistics(b.finish());
    EXPECT_EQ(t.melodyScore, 10'000'000);
    EXPECT_EQ(t.minKey, 128);
    EXPECT_EQ(t.maxKey, 0);
    EXPECT_EQ(t.endTick, 700);
}

/// A song of `tracks` channel-carrying tracks, track 0 a conductor track without channels.
class Roles : public ::testing::Test {
  protected:
    midiTrack& conductor() { return b.track("Conductor"); }
    /// Notes at ticks start, start + 480, ... of the given keys.
    midiTrack& voice(int channel, std::initializer_list<int> keys, const std::string& name = {},
                     std::int32_t start = 0) {
        midiTrack& t = b.track(name);
        std::int32_t tick = start;
        for (int k : keys) {
            b.note(t, tick, k, 240, channel);
            tick += 480;
        }
        return t;
    }
    SongRoles classify() { return classifyTracks(b.finish()); }
    TrackRole role(int index) { return roleOf(*b.song.track(index)); }

    SongBuilder b;
};

TEST_F(Roles, OnlyTwoVoicesWithNotes) {
    conductor();
    voice(0, {40, 41, 42});         // 1: lowest average key, the bass
    b.program(b.track(), 0, 1, 1);  // 2 and 3: a channel, but no notes
    b.program(b.track(), 0, 1, 2);
    voice(3, {70, 72});  // 4: the busiest of the rest
    const SongRoles roles = classify();
    EXPECT_EQ(roles.bassTrack, 1);
    EXPECT_EQ(roles.busiestTrack, 4);
    // No track has a melody score below ten million, so the melody stays at 1 and the bass role
    // it was given first is overwritten.
    EXPECT_EQ(roles.melodyTrack, 1);
    EXPECT_EQ(role(1), TrackRole::Melody);
    EXPECT_EQ(role(4), TrackRole::Busiest);
    EXPECT_EQ(roles.channelRoles[0], 2);
    EXPECT_EQ(roles.channelRoles[1], 0);
    EXPECT_EQ(roles.channelRoles[2], 0);
    EXPECT_EQ(roles.channelRoles[3], 3);
    EXPECT_EQ(roles.channelRoles[4], -1);
}

TEST_F(Roles, BassBusiestMelodyAndTheirChannels) {
    conductor();
    voice(2, {36, 38, 40, 41});                      // 1: bass
    voice(3, {60, 62, 64, 65, 67, 69, 71, 72});      // 2: busiest
    voice(4, {72, 74, 76, 77});                      // 3: other
    voice(5, {72, 71, 69, 67}, "Lead Melody");       // 4: melody by name
    voice(9, {36, 36, 38, 36, 38, 36, 38, 40, 42});  // 5: drums, the most notes
    const SongRoles roles = classify();
    EXPECT_EQ(roles.bassTrack, 1);
    EXPECT_EQ(roles.busiestTrack, 2);
    EXPECT_EQ(roles.melodyTrack, 4);
    EXPECT_EQ(role(0), TrackRole::Other);
    EXPECT_EQ(role(3), TrackRole::Other);
    EXPECT_EQ(role(5), TrackRole::Other);
    const std::array<std::int32_t, 16> expected{-1, -1, 1,  3,  0,  2,  -1, -1,
                                                -1, 0,  -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(roles.channelRoles, expected);
    EXPECT_EQ(roles.melodyFirstNoteTick, 0);
}

TEST_F(Roles, ExcludedProgramsAndDrumsAreNeverChosen) {
    conductor();
    midiTrack& effects =
        voice(2, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39});  // 1: lowest and busiest
    b.program(effects, 0, 115, 2);
    b.program(effects, 10, 0, 2);                            // only the first program counts
    voice(9, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20});  // 2: drums
    midiTrack& mixed = voice(3, {50, 50});                   // 3: channels 3 and 9 is no drum track
    b.note(mixed, 2000, 50, 10, 9);
    voice(4, {60, 62, 64, 65, 67});  // 4
    voice(5, {70, 72, 74});          // 5
    const SongRoles roles = classify();
    EXPECT_TRUE(isExcludedProgram(115));
    EXPECT_TRUE(isExcludedProgram(127));
    EXPECT_FALSE(isExcludedProgram(114));
    EXPECT_EQ(roles.bassTrack, 3);
    EXPECT_EQ(roles.busiestTrack, 4);
    EXPECT_EQ(roles.melodyTrack, 5);
    EXPECT_EQ(role(1), TrackRole::Other);
    EXPECT_EQ(roles.channelRoles[2], -1);  // the excluded track marks no channel
    EXPECT_EQ(roles.channelRoles[9], 0);
    EXPECT_EQ(roles.channelRoles[3], 1);
}

TEST_F(Roles, NamedMelodyWinsUnlessItIsBassOrBusiest) {
    conductor();
    voice(0, {40, 40});                          // 1: bass
    voice(1, {60, 62, 64, 65, 67, 69, 71, 72});  // 2: busiest
    voice(2, {60, 64, 67, 72});                  // 3
    voice(3, {90, 10, 90, 10}, "MELODY");        // 4: a poor melody by its notes
    const SongRoles roles = classify();
    EXPECT_EQ(b.song.track(4)->melodyScore, 0);
    EXPECT_EQ(roles.melodyTrack, 4);
}

TEST_F(Roles, SmallSongAndSongsWithoutNotes) {
    conductor();
    voice(0, {60, 62});
    voice(1, {40});
    voice(9, {36});
    const SongRoles small = classify();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(role(i), TrackRole::SmallSong);
    EXPECT_EQ(small.melodyTrack, 0);
    EXPECT_EQ(small.channelRoles, noChannelRoles());

    SongBuilder silent;
    silent.track();
    for (int ch = 0; ch < 4; ++ch) silent.program(silent.track(), 0, 1, ch);
    const SongRoles none = classifyTracks(silent.finish());
    for (const auto& t : silent.song.tracks) EXPECT_EQ(roleOf(*t), TrackRole::Other);
    EXPECT_EQ(none.melodyTrack, 1);
    EXPECT_EQ(none.bassTrack, 1);
    EXPECT_EQ(none.busiestTrack, 1);
}

TEST_F(Roles, BaseTempoStaysWhereTheMelodyStartedAtLoad) {
    midiTrack& first = conductor();
    b.tempo(first, 0, 500000);
    b.tempo(first, 960, 400000);
    voice(0, {36, 38, 40}, "", 480);                              // the song starts at 480
    voice(1, {60, 62, 64, 65, 67, 69, 71, 72, 74, 76}, "", 480);  // busiest
    midiTrack& tune = voice(2, {72, 73, 74, 75}, "Melody", 960);
    voice(3, {50}, "", 480);
    const SongRoles roles = classify();
    ASSERT_EQ(roles.melodyTrack, 3);
    EXPECT_EQ(roles.melodyFirstNoteTick, 960);
    EXPECT_EQ(baseTempo(b.song, roles), 400000);

    PlayListOwner playList(b.song);
    ArrangementOptions options;
    for (int play = 0; play < 2; ++play) {
        playList.list().releaseOwnedEvents();
        arrange(b.song, playList.list(), options);
        EXPECT_EQ(baseTempo(b.song, roles), 400000) << "play " << play;
    }
    // The moves lowered the track's own first note tick for good: it would give another tempo.
    EXPECT_EQ(tune.firstNoteTick, 480);
    EXPECT_EQ(b.song.tempoAt(tune.firstNoteTick), 500000);
}

TEST_F(Roles, ASmallSongPlaysAtTheTempoOfItsFirstNote) {
    // The commonest format 1 shape: a conductor track and two instruments. The melody index stays
    // on the conductor, which has no notes; the song's own tempo must still be taken.
    midiTrack& first = conductor();
    b.tempo(first, 0, 697674);  // 86 bpm
    b.tempo(first, 480, 400000);
    b.tempo(first, 2000, 300000);
    voice(0, {60, 62, 64}, "", 960);
    voice(1, {48, 50}, "", 480);  // the song's first note
    const SongRoles roles = classify();
    ASSERT_EQ(roles.melodyFirstNoteTick, -1);
    EXPECT_EQ(baseTempo(b.song, roles), 400000);

    // Arranging removes the leading silence; the tempo stays the one the song was loaded with.
    PlayListOwner playList(b.song);
    arrange(b.song, playList.list(), ArrangementOptions{});
    EXPECT_EQ(baseTempo(b.song, roles), 400000);
}

TEST_F(Roles, ASongWithoutNotesPlaysAtTheDefaultTempo) {
    midiTrack& first = conductor();
    b.tempo(first, 0, 300000);
    b.program(b.track(), 0, 1, 0);
    EXPECT_EQ(baseTempo(b.song, classify()), 500000);
}

}  // namespace
}  // namespace qz
