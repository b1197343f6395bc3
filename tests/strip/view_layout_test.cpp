// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/song_builder.h"
#include "arrange/track_roles.h"
#include "strip/strip_view_layout.h"

namespace qz {
namespace {

/// A song at "Little" (limits 81/115) that shows every fate: a melody note kept, one folded, a
/// track the size leaves out, and a chord of five too thick for the comb.
class FateFixture : public ::testing::Test {
  protected:
    FateFixture() {
        midiTrack& melody = voice(TrackRole::Melody);
        b.note(melody, 0, 100, 100);
        b.note(melody, 480, 120, 100);  // folded to 108
        b.note(voice(TrackRole::Other), 240, 60, 100);
        b.note(melody, 960, 101, 100);
        for (int key : {90, 91, 92, 93}) b.note(voice(TrackRole::Busiest), 960, key, 100, 1);
        b.finish();
        computeTrackStatistics(b.song);
        for (auto& [t, role] : roles) setRole(*t, role);
        options.size = kLittle;
        options.lowLimit = "81";
        options.highLimit = "115";
        arrange(b.song, owner.list(), options, &report);
    }

    midiTrack& voice(TrackRole role) {
        midiTrack& t = b.track();
        roles.emplace_back(&t, role);
        return t;
    }

    /// The fate shown for the note the song gives at `ownKey`.
    static const ShownNote& byOwnKey(const StripViewLayout& layout, int ownKey) {
        return *std::find_if(layout.notes.begin(), layout.notes.end(),
                             [&](const ShownNote& n) { return n.ownKey == ownKey; });
    }

    test::SongBuilder b;
    std::vector<std::pair<midiTrack*, TrackRole>> roles;
    ArrangementOptions options;
    PlayListOwner owner{b.song};
    ArrangementReport report;
};

TEST_F(FateFixture, EveryNoteShowsWhatTheArrangementDidWithIt) {
    const StripViewLayout layout = cylinderLayout(report);
    ASSERT_EQ(layout.notes.size(), 8u);
    // One lane per key that plays, lowest first.
    EXPECT_EQ(layout.laneKeys, (std::vector<int>{92, 93, 100, 101, 108}));

    struct Case {
        int ownKey;
        ShownFate fate;
        int shownKey;
        double lane;
    };
    for (const Case& c :
         {Case{100, ShownFate::Kept, 100, 2}, Case{120, ShownFate::Folded, 108, 4},
          Case{92, ShownFate::Kept, 92, 0}, Case{93, ShownFate::Kept, 93, 1},
          // Left out, at their own pitch: below the lowest lane, at the lanes' mean spacing of
          // four semitones.
          Case{60, ShownFate::Dropped, 60, -8}, Case{90, ShownFate::Dropped, 90, -0.5}}) {
        SCOPED_TRACE(c.ownKey);
        const ShownNote& n = byOwnKey(layout, c.ownKey);
        EXPECT_EQ(n.fate, c.fate);
        EXPECT_EQ(n.key, c.shownKey);
        EXPECT_DOUBLE_EQ(n.lane, c.lane);
    }
    EXPECT_STREQ(byOwnKey(layout, 60).detail, "its track is not arranged at this size");
    EXPECT_STREQ(byOwnKey(layout, 91).detail, "chord thinned");
    EXPECT_EQ(byOwnKey(layout, 60).tick, 240);  // in play-list time, where it would have sounded
    EXPECT_EQ(layout.countByFate(), (std::vector<std::int64_t>{4, 1, 0, 3}));
    EXPECT_DOUBLE_EQ(layout.lowestLane, -8);
    EXPECT_DOUBLE_EQ(layout.highestLane, 4);
    // The notes are in time order, for drawing only what is in view.
    EXPECT_TRUE(
        std::is_sorted(layout.notes.begin(), layout.notes.end(),
                       [](const ShownNote& a, const ShownNote& b) { return a.tick < b.tick; }));
}

TEST_F(FateFixture, ReportingChangesNothingThatPlays) {
    std::vector<std::pair<int, int>> reported;
    for (const anyEvent* e : owner.list().events)
        reported.emplace_back(e->tick, static_cast<const NoteOnEvent*>(e)->key);
    owner.list().releaseOwnedEvents();
    arrange(b.song, owner.list(), options);
    std::vector<std::pair<int, int>> plain;
    for (const anyEvent* e : owner.list().events)
        plain.emplace_back(e->tick, static_cast<const NoteOnEvent*>(e)->key);
    EXPECT_EQ(reported, plain);
}

TEST_F(FateFixture, APaperStripShowsItsLinesMovedHolesAndWhatWasLeftOutBeforeIt) {
    // The melody's three 72s a sixteenth apart: the 15-note comb has room on its own line for
    // the first only, the others move to the lines of 84 and 60.
    std::vector<StripNote> notes;
    for (int i = 0; i < 3; ++i) {
        StripNote s;
        s.tick = 120 * i;
        s.key = 72;
        s.listIndex = i;
        notes.push_back(s);
    }
    const auto& mechanisms = builtInMechanisms();
    const Mechanism& box = *std::find_if(mechanisms.begin(), mechanisms.end(),
                                         [](const Mechanism& m) { return m.name == "15"; });
    const StripFit fit = fitStrip(notes, box, 480, {0, 10.0});
    const StripViewLayout layout = paperStripLayout(fit, {}, report);
    EXPECT_TRUE(layout.paperStrip);
    EXPECT_EQ(layout.laneKeys, box.keys);
    std::vector<std::pair<ShownFate, double>> holes;
    for (const ShownNote& n : layout.notes) {
        if (n.fate != ShownFate::Dropped)
            holes.emplace_back(n.fate, n.lane);
    }
    EXPECT_EQ(holes,
              (std::vector<std::pair<ShownFate, double>>{{ShownFate::Kept, box.lineOf(72)},
                                                         {ShownFate::Moved, box.lineOf(84)},
                                                         {ShownFate::Moved, box.lineOf(60)}}));
    // The arrangement's three dropped notes are there too, at their own pitch.
    EXPECT_EQ(layout.countByFate()[static_cast<std::size_t>(ShownFate::Dropped)], 3);
    EXPECT_DOUBLE_EQ(byOwnKey(layout, 60).lane, layout.lanePosition(60));
}

TEST_F(FateFixture, APaperStripShowsFoldedWhatItsOwnFittingFoldedAndNothingElse) {
    // The arranged notes as the strip takes them, the one the arrangement folded among them.
    std::vector<StripNote> notes;
    std::vector<std::int32_t> serials;
    bool arrangementFolded = false;
    for (const FatedNote& n : report.notes) {
        if (isDropped(n.fate))
            continue;
        arrangementFolded = arrangementFolded || n.fate == NoteFate::Folded;
        StripNote s;
        s.tick = n.tick;
        s.key = n.key;
        s.listIndex = static_cast<int>(notes.size());
        notes.push_back(s);
        serials.push_back(n.serial);
    }
    ASSERT_TRUE(arrangementFolded);
    for (const char* name : {"15", "20", "33"}) {
        SCOPED_TRACE(name);
        const auto& mechanisms = builtInMechanisms();
        const Mechanism& box = *std::find_if(mechanisms.begin(), mechanisms.end(),
                                             [&](const Mechanism& m) { return m.name == name; });
        const StripFit fit = fitStrip(notes, box, 480, {0, 10.0});
        const auto folded = std::count_if(fit.notes.begin(), fit.notes.end(), [](const auto& f) {
            return f.status == NoteStatus::Folded;
        });
        const StripViewLayout layout = paperStripLayout(fit, serials, report);
        EXPECT_EQ(layout.countByFate()[static_cast<std::size_t>(ShownFate::Folded)], folded);
    }
}

TEST(Fates, ANoteDroppedAsADoubledKeyAndAgainByThinningIsReportedOnce) {
    // Base 100 of the melody, an accompaniment doubling it and four more: the doubled key goes
    // first, and thinning the chord of six meets it again.
    test::SongBuilder b;
    std::vector<std::pair<midiTrack*, TrackRole>> roles;
    auto voice = [&](TrackRole role) -> midiTrack& {
        midiTrack& t = b.track();
        roles.emplace_back(&t, role);
        return t;
    };
    b.note(voice(TrackRole::Melody), 960, 100, 100);
    for (int key : {100, 90, 91, 92, 93}) b.note(voice(TrackRole::Other), 960, key, 100, 1);
    b.finish();
    computeTrackStatistics(b.song);
    for (auto& [t, role] : roles) setRole(*t, role);
    ArrangementOptions options;
    options.size = kNotLittle;
    options.lowLimit = "74";
    options.highLimit = "115";
    PlayListOwner owner(b.song);
    ArrangementReport report;
    arrange(b.song, owner.list(), options, &report);
    ASSERT_EQ(report.notes.size(), 6u);
    std::vector<std::pair<int, NoteFate>> fates;
    for (const FatedNote& n : report.notes) fates.emplace_back(n.serial, n.fate);
    std::sort(fates.begin(), fates.end());
    std::vector<NoteFate> inSongOrder;
    for (const auto& f : fates) inSongOrder.push_back(f.second);
    EXPECT_EQ(inSongOrder, (std::vector<NoteFate>{
                               NoteFate::Kept, NoteFate::DroppedByChord, NoteFate::DroppedByChord,
                               NoteFate::DroppedByChord, NoteFate::Kept, NoteFate::Kept}));
}

TEST(StripViewLayout, HoverFindsTheNearestNoteAndPrefersAPlacedOne) {
    StripViewLayout layout;
    layout.laneKeys = {60, 62, 64};
    layout.notes = {{0, 10, 1, 0, 62, 62, ShownFate::Dropped, ""},
                    {2, 10, 1, 0, 62, 62, ShownFate::Kept, ""},
                    {400, 10, 2, 0, 64, 64, ShownFate::Folded, ""}};
    EXPECT_EQ(layout.noteNear(1, 1, 10, 0.5), &layout.notes[1]);
    EXPECT_EQ(layout.noteNear(395, 2.2, 10, 0.5), &layout.notes[2]);
    EXPECT_EQ(layout.noteNear(200, 1, 10, 0.5), nullptr);
    // Keys between lanes lie between them.
    EXPECT_DOUBLE_EQ(layout.lanePosition(61), 0.5);
    EXPECT_DOUBLE_EQ(layout.lanePosition(70), 5);
}

}  // namespace
}  // namespace qz
