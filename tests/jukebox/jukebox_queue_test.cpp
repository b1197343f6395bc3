// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jukebox/jukebox_queue.h"

namespace qz {
namespace {

using Texts = std::vector<std::string>;

JukeboxQueue queueOf(const Texts& texts) {
    JukeboxQueue q;
    q.replace(texts);
    return q;
}

/// A clock that reads the given values in turn.
MillisecondClock scriptedClock(std::vector<std::uint32_t> readings) {
    return [readings = std::move(readings), next = std::size_t{0}]() mutable {
        return readings.at(next++);
    };
}

TEST(JukeboxActions, EnabledRules) {
    struct Case {
        JukeboxState state;
        bool remove, up, down, shuffle, loadList, start, skip;
    };
    const Case cases[] = {
        // count focus selected playing | remove up down shuffle load start skip
        {{0, -1, 0, false}, false, false, false, false, true, false, false},  // nothing to start
        {{3, -1, 1, false}, true, false, false, true, true, true, false},     // selected, nothing
                                                                              // focused
        {{3, 0, 1, false}, true, false, false, true, true, true, false},  // the head never moves
        {{3, 1, 1, false}, true, false, true, true, true, true, false},   // entry 1 cannot go up
        {{3, 2, 1, false}, true, true, false, true, true, true, false},   // the last cannot go down
        {{4, 2, 0, false}, false, true, true, true, true, true, false},   // focus without selection
        {{3, 0, 1, true}, false, false, false, false, false, false, true},  // playing: head focused
        {{3, 1, 2, true}, true, false, true, false, false, false, true},
        {{3, 1, 0, true}, false, false, true, false, false, false, true},
        {{1, 0, 1, true}, false, false, false, false, false, false, false},  // no next song to skip
                                                                             // to
        {{0, -1, 0, true}, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const JukeboxActions a = enabledActions(c.state);
        const std::string where = "count " + std::to_string(c.state.count) + " focus " +
                                  std::to_string(c.state.focused) + " selected " +
                                  std::to_string(c.state.selectedCount) +
                                  (c.state.playing ? " playing" : "");
        EXPECT_EQ(a.remove, c.remove) << where;
        EXPECT_EQ(a.up, c.up) << where;
        EXPECT_EQ(a.down, c.down) << where;
        EXPECT_EQ(a.shuffle, c.shuffle) << where;
        EXPECT_EQ(a.loadList, c.loadList) << where;
        EXPECT_EQ(a.start, c.start) << where;
        EXPECT_EQ(a.skip, c.skip) << where;
    }
}

TEST(JukeboxQueue, RemoveTakesEverySelectedEntryAndKeepsTheFocusOnItsEntry) {
    JukeboxQueue q = queueOf({"a", "b", "c", "d", "e"});
    q.setSelected(0, true);
    q.setSelected(2, true);
    q.setSelected(4, true);
    q.setFocused(3);
    q.removeSelected();
    EXPECT_EQ(q.texts(), (Texts{"b", "d"}));
    EXPECT_EQ(q.selectedCount(), 0u);
    EXPECT_EQ(q.focused(), 1);  // still "d"

    q.setSelected(1, true);
    q.removeSelected();
    EXPECT_EQ(q.texts(), (Texts{"b"}));
    EXPECT_EQ(q.focused(), -1);  // the focused entry went
}

TEST(JukeboxQueue, RemovingTheHeadMovesSelectionAndFocusAlong) {
    JukeboxQueue q = queueOf({"a", "b", "c"});
    q.setSelected(0, true);
    q.setSelected(2, true);
    q.setFocused(2);
    q.removeHead();
    EXPECT_EQ(q.texts(), (Texts{"b", "c"}));
    EXPECT_EQ(q.selectedIndices(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(q.focused(), 1);
    q.setFocused(0);
    q.removeHead();
    EXPECT_EQ(q.focused(), -1);
    q.removeHead();
    q.removeHead();  // an empty queue stays empty
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.selectedCount(), 0u);
}

TEST(JukeboxQueue, UpAndDownMoveTheFocusedEntryAndSelectItWhereItLands) {
    JukeboxQueue q = queueOf({"a", "b", "c", "d"});
    q.setFocused(3);
    q.moveFocusedUp();
    q.moveFocusedUp();
    EXPECT_EQ(q.texts(), (Texts{"a", "d", "b", "c"}));
    EXPECT_EQ(q.focused(), 1);
    EXPECT_TRUE(q.isSelected(1));
    q.moveFocusedUp();  // never into the head's place
    EXPECT_EQ(q.texts(), (Texts{"a", "d", "b", "c"}));

    q.moveFocusedDown();
    EXPECT_EQ(q.texts(), (Texts{"a", "b", "d", "c"}));
    EXPECT_EQ(q.focused(), 2);
    EXPECT_EQ(q.selectedIndices(), (std::vector<std::size_t>{2}));
    q.moveFocusedDown();
    q.moveFocusedDown();  // already last
    EXPECT_EQ(q.texts(), (Texts{"a", "b", "c", "d"}));
    EXPECT_EQ(q.focused(), 3);

    q.setFocused(0);
    q.moveFocusedDown();  // the head stays where it is
    EXPECT_EQ(q.texts(), (Texts{"a", "b", "c", "d"}));
}

TEST(JukeboxQueue, ShuffleExchangesEachPositionWithTheClockModuloTheCount) {
    JukeboxQueue q = queueOf({"a", "b", "c", "d"});
    q.shuffle(scriptedClock({3, 0, 1, 2}));
    // a b c d -> d b c a -> b d c a -> b c d a -> b c a d
    EXPECT_EQ(q.texts(), (Texts{"b", "c", "a", "d"}));

    // A wrapped clock is taken unsigned: 0xFFFFFFFE mod 3 is 2 (as a signed value it would be -2).
    JukeboxQueue three = queueOf({"a", "b", "c"});
    three.shuffle(scriptedClock({0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE}));
    // Within one millisecond every position exchanges with the same entry.
    EXPECT_EQ(three.texts(), (Texts{"c", "a", "b"}));

    JukeboxQueue one = queueOf({"only.mid"});
    one.setSelected(0, true);
    one.shuffle(scriptedClock({12345}));
    EXPECT_EQ(one.texts(), (Texts{"only.mid"}));
    EXPECT_EQ(one.selectedCount(), 0u);
}

TEST(JukeboxQueue, SortOrdersByUnsignedBytesWithTheHeadIncluded) {
    JukeboxQueue q = queueOf({"b.mid", "B.mid", "a.mid"});
    q.sort();
    EXPECT_EQ(q.texts(), (Texts{"B.mid", "a.mid", "b.mid"}));

    JukeboxQueue bytes = queueOf({"\xC3\xA9.mid", "z.mid", "ab.mid", "a.mid", "a", "z.mid"});
    bytes.setSelected(1, true);
    bytes.setFocused(1);
    bytes.sort();
    EXPECT_EQ(bytes.texts(), (Texts{"a", "a.mid", "ab.mid", "z.mid", "z.mid", "\xC3\xA9.mid"}));
    EXPECT_EQ(bytes.selectedCount(), 0u);
    EXPECT_EQ(bytes.focused(), -1);
}

}  // namespace
}  // namespace qz
