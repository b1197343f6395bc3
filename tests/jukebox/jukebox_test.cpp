// SPDX-License-Identifier: GPL-3.0-or-later
// The jukebox's start and advance against a player that records what it is asked to do.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "jukebox/jukebox.h"

namespace qz {
namespace {

using Texts = std::vector<std::string>;

/// A player whose songs load unless their paths are listed as unreadable.
class RecordingHost : public JukeboxHost {
  public:
    int LoadByName(const std::string& path) override {
        calls.push_back("load " + path);
        if (unreadable.contains(path)) {
            calls.push_back("error shown");
            return -1;
        }
        loaded = path;
        return 0;
    }
    void PlayFromJukebox() override {
        calls.push_back("play " + loaded);
        playing = true;
    }
    void StopClick() override {
        calls.push_back("stop");
        playing = false;
    }
    bool isPlaying() const override { return playing; }
    std::string songPath() const override { return loaded; }
    std::string songTitle() const override { return title; }
    void armStartTimer() override { calls.push_back("arm"); }
    void cancelStartTimer() override { calls.push_back("cancel"); }

    Texts takeCalls() { return std::exchange(calls, {}); }

    std::set<std::string> unreadable;
    std::string loaded;
    std::string title = "Waltz";
    bool playing = false;
    Texts calls;
};

class JukeboxTest : public ::testing::Test {
  protected:
    RecordingHost host;
    Jukebox jukebox{host};
};

TEST_F(JukeboxTest, StartWithAnEmptyQueueDoesNothing) {
    EXPECT_EQ(jukebox.StartHead(), -1);
    jukebox.ActionPlayJukeExecute();
    EXPECT_EQ(host.calls, Texts{});
}

TEST_F(JukeboxTest, StartLoadsTheHeadAndPlaysItWhenTheTimerFires) {
    jukebox.queue().replace({"/m/a.mid", "/m/b.mid"});
    jukebox.ActionPlayJukeExecute();
    EXPECT_EQ(host.takeCalls(), (Texts{"load /m/a.mid", "arm"}));
    EXPECT_TRUE(jukebox.enabledActions().start);  // nothing plays until the timer fires
    jukebox.Timer1Timer();
    EXPECT_EQ(host.takeCalls(), (Texts{"play /m/a.mid"}));
    EXPECT_EQ(jukebox.queue().texts(),
              (Texts{"/m/a.mid", "/m/b.mid"}));  // the head stays while it plays
    EXPECT_FALSE(jukebox.enabledActions().start);
}

TEST_F(JukeboxTest, UnreadableEntriesGoEachWithItsOwnMessage) {
    host.unreadable = {"bad1.mid", "bad2.mid", "bad3.mid"};
    jukebox.queue().replace({"bad1.mid", "bad2.mid", "good.mid", "bad3.mid"});
    EXPECT_EQ(jukebox.StartHead(), 0);
    EXPECT_EQ(host.takeCalls(), (Texts{"load bad1.mid", "error shown", "load bad2.mid",
                                       "error shown", "load good.mid", "arm"}));
    EXPECT_EQ(jukebox.queue().texts(), (Texts{"good.mid", "bad3.mid"}));

    jukebox.queue().replace({"bad1.mid", "bad2.mid", "bad3.mid"});
    EXPECT_EQ(jukebox.StartHead(), -1);
    EXPECT_EQ(host.takeCalls(), (Texts{"load bad1.mid", "error shown", "load bad2.mid",
                                       "error shown", "load bad3.mid", "error shown"}));
    EXPECT_TRUE(jukebox.queue().empty());
}

TEST_F(JukeboxTest, EachSongEndStartsTheNextAndTheStatusLineNeverGoesBlank) {
    jukebox.queue().replace({"/m/waltz.mid", "/m/march.mid"});
    jukebox.StartHead();
    EXPECT_EQ(jukebox.statusText(), "Next: Waltz in 1 s");
    jukebox.Timer1Timer();
    EXPECT_EQ(jukebox.statusText(), "Playing waltz.mid <Waltz>");
    EXPECT_TRUE(jukebox.headPlays());
    host.takeCalls();

    host.playing = false;  // the player reports the end only once it is on the window thread
    jukebox.SongEnded();
    EXPECT_EQ(host.takeCalls(), (Texts{"load /m/march.mid", "arm"}));
    EXPECT_EQ(jukebox.queue().texts(), (Texts{"/m/march.mid"}));
    host.title = "";  // an untitled song is told by its file name
    EXPECT_EQ(jukebox.statusText(), "Next: march.mid in 1 s");
    EXPECT_TRUE(jukebox.headPlays());
    jukebox.Timer1Timer();
    EXPECT_EQ(host.takeCalls(), (Texts{"play /m/march.mid"}));

    host.playing = false;
    jukebox.SongEnded();
    EXPECT_EQ(host.takeCalls(), Texts{});
    EXPECT_TRUE(jukebox.queue().empty());
    EXPECT_FALSE(jukebox.headPlays());
    EXPECT_EQ(jukebox.statusText(), "End of queue");
    EXPECT_FALSE(jukebox.enabledActions().start);

    jukebox.SongEnded();  // a song the main window played to its end leaves an empty queue alone
    EXPECT_EQ(host.takeCalls(), Texts{});
    jukebox.ActionPlayJukeExecute();  // a new Start forgets the end
    EXPECT_EQ(jukebox.statusText(), "");
}

TEST_F(JukeboxTest, TheBoxsPlayOrStopInTheWaitEndsIt) {
    jukebox.queue().replace({"a.mid", "b.mid"});
    EXPECT_FALSE(jukebox.playPressed());  // nothing waits: the Play is the player's
    // In the second before the song the queue counts as playing: Play (Space) stops it as Stop
    // does; the song does not start, and the queue stays as it was.
    for (const bool byPlay : {true, false}) {
        SCOPED_TRACE(byPlay ? "Play" : "Stop");
        jukebox.StartHead();
        host.takeCalls();
        ASSERT_TRUE(jukebox.waiting());
        if (byPlay) {
            EXPECT_TRUE(jukebox.playPressed());
        } else {
            jukebox.stopPressed();
        }
        EXPECT_EQ(host.takeCalls(), (Texts{"cancel", "stop"}));
        EXPECT_FALSE(jukebox.waiting());
        EXPECT_FALSE(jukebox.headPlays());
        EXPECT_EQ(jukebox.statusText(), "");
        jukebox.Timer1Timer();  // a tick already on its way
        EXPECT_EQ(host.takeCalls(), Texts{});
        EXPECT_EQ(jukebox.queue().count(), 2u);
    }
    EXPECT_FALSE(jukebox.playPressed());
}

TEST_F(JukeboxTest, TheTimerLeavesAnotherSongLoadedMeanwhileAlone) {
    jukebox.queue().replace({"a.mid"});
    jukebox.StartHead();
    host.loaded = "other.mid";  // the main window's Load, within the second
    EXPECT_FALSE(jukebox.waiting());
    EXPECT_FALSE(jukebox.headPlays());
    host.takeCalls();
    jukebox.Timer1Timer();
    EXPECT_EQ(host.takeCalls(), Texts{});
}

TEST_F(JukeboxTest, SkipStopsRemovesTheHeadAndLoadsTheNext) {
    jukebox.queue().replace({"a.mid", "b.mid", "c.mid"});
    jukebox.StartHead();
    jukebox.Timer1Timer();
    host.takeCalls();
    EXPECT_TRUE(jukebox.enabledActions().skip);
    jukebox.ActionSkipExecute();
    EXPECT_EQ(host.takeCalls(), (Texts{"stop", "load b.mid", "arm"}));
    EXPECT_EQ(jukebox.queue().texts(), (Texts{"b.mid", "c.mid"}));
    EXPECT_FALSE(jukebox.enabledActions().skip);  // stopped until the timer fires
}

TEST_F(JukeboxTest, TheTimerLeavesASongStartedMeanwhileAlone) {
    jukebox.queue().replace({"a.mid"});
    jukebox.StartHead();
    host.playing = true;  // the main window's Play, within the second
    host.takeCalls();
    jukebox.Timer1Timer();
    EXPECT_EQ(host.takeCalls(), Texts{});
}

TEST_F(JukeboxTest, StatusLineShowsTheFileNameWithoutItsFolder) {
    host.loaded = "relative.mid";
    host.title = "relative";
    EXPECT_EQ(jukebox.statusText(), "");
    host.playing = true;
    EXPECT_EQ(jukebox.statusText(), "Playing relative.mid <relative>");
    host.loaded = "/a.b/c d/Song.MID";
    host.title = "";
    EXPECT_EQ(jukebox.statusText(), "Playing Song.MID <>");
}

}  // namespace
}  // namespace qz
