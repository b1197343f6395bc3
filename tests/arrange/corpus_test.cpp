// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/arrangement_export.h"
#include "arrange/setup_sequence.h"
#include "arrange/track_roles.h"
#include "song/read_error.h"
#include "song/smf_reader.h"

namespace qz {
namespace {

/// tick, channel, key, velocity, duration, sourceTrack
using Played = std::tuple<int, int, int, int, int, int>;

std::vector<std::string> readableCorpusFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(QZ_CORPUS_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".mid" && ext != ".kar")
            continue;
        midiSong song;
        try {
            load(song, entry.path().string());
            files.push_back(entry.path().string());
        } catch (const MidiReadError&) {
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

ArrangementOptions optionsFor(int size, bool reduce) {
    ArrangementOptions o;
    o.size = size;
    o.lowLimit = foldingLimitsFor(size)->low;
    o.highLimit = foldingLimitsFor(size)->high;
    o.reduceTrack = reduce;
    return o;
}

std::vector<Played> snapshot(const midiTrack& list) {
    std::vector<Played> out;
    for (const anyEvent* e : list.events) {
        const auto& n = static_cast<const NoteOnEvent&>(*e);
        out.emplace_back(n.tick, channel(n), n.key, n.velocity, n.duration, n.sourceTrack);
    }
    return out;
}

/// Sizes in an order in which every size follows every size (itself included) exactly once: the
/// Lyndon words 0, 01, 02, ..., 1, 12, ... of a de Bruijn sequence, closed with its first size.
std::vector<int> sizesFollowingEverySize() {
    std::vector<int> sizes;
    for (int a = 0; a < 6; ++a) {
        sizes.push_back(a);
        for (int b = a + 1; b < 6; ++b) {
            sizes.push_back(a);
            sizes.push_back(b);
        }
    }
    sizes.push_back(0);
    return sizes;
}

/// A loaded, classified song and its play list, as the main window holds them.
struct LoadedSong {
    explicit LoadedSong(const std::string& path) {
        load(song, path);
        roles = classifyTracks(song);
    }
    /// One Play: the set-up pass, then the arrangement.
    std::vector<Played> play(int size, bool reduce) {
        midiTrack& list = owner.list();
        list.releaseOwnedEvents();
        buildSetup(list, roles.channelRoles, size);
        list.deleteAllEvents();
        arrange(song, list, optionsFor(size, reduce));
        return snapshot(list);
    }

    midiSong song;
    SongRoles roles;
    PlayListOwner owner{song};
};

TEST(Corpus, EveryFileArrangesTheSameWhateverWasPlayedBefore) {
    const std::vector<std::string> files = readableCorpusFiles();
    ASSERT_GE(files.size(), 30u);
    for (const std::string& path : files) {
        LoadedSong song(path);
        int before = -1;
        for (const bool reduce : {false, true}) {
            std::vector<std::vector<Played>> single;
            for (int size = 0; size < 6; ++size)
                single.push_back(LoadedSong(path).play(size, reduce));
            // Reduce Track is checked more lightly: first after the unreduced plays, then each size
            // once, and the largest twice in a row.
            const std::vector<int> order =
                reduce ? std::vector<int>{5, 0, 1, 2, 3, 4, 5, 5} : sizesFollowingEverySize();
            for (const int size : order) {
                EXPECT_EQ(song.play(size, reduce), single[static_cast<std::size_t>(size)])
                    << path << " size " << before << " then " << size << (reduce ? " reduced" : "");
                before = size;
            }
        }
        LoadedSong fresh(path);
        EXPECT_EQ(baseTempo(song.song, song.roles), baseTempo(fresh.song, fresh.roles)) << path;
    }
}

TEST(Corpus, PlayListHoldsSoundingNotesInAStrictTimeOrderBeforeChordsAreRolled) {
    for (const std::string& path : readableCorpusFiles()) {
        LoadedSong song(path);
        song.play(kMonster, false);
        const midiTrack& list = song.owner.list();
        EXPECT_TRUE(list.resolved);
        std::map<std::int32_t, int> serials;
        for (const anyEvent* e : list.events) {
            ASSERT_NE(e, nullptr) << path;
            EXPECT_EQ(e->kind(), kNoteOn) << path;
            ++serials[e->serial];
        }
        // Distinct serials make the order total, so the one sort after appending gives the list
        // that inserting each generated note in its place would have given.
        for (const auto& [serial, count] : serials)
            EXPECT_EQ(count, 1) << path << " serial " << serial;
    }
}

TEST(Corpus, ExportWritesThePlayListWithTheSetUpOfRoledChannels) {
    const std::string path = std::string(QZ_CORPUS_DIR) + "/omsx-harp-harmony.mid";
    LoadedSong song(path);
    song.play(kNotLittle, false);
    // Thinned chords: the play list refers to removed song notes, which writing must not destroy.
    ASSERT_FALSE(song.owner.list().removedEvents.empty());
    const ByteSink bytes =
        exportArrangement(song.song, song.owner.list(), song.roles, optionsFor(kNotLittle, false));
    const midiTrack& list = song.owner.list();

    std::multiset<std::tuple<int, int, int, int>> arranged;
    std::multiset<std::tuple<int, int, int, int>> exported;
    int setupEvents = 0;
    for (const anyEvent* e : list.events) {
        if (e->kind() == kNoteOn) {
            const auto& n = static_cast<const NoteOnEvent&>(*e);
            arranged.emplace(n.tick, channel(n), n.key, n.velocity);
        } else {
            ++setupEvents;
        }
    }
    const auto roled = std::count_if(song.roles.channelRoles.begin(), song.roles.channelRoles.end(),
                                     [](std::int32_t r) { return r != -1; });
    EXPECT_EQ(setupEvents, 3 * roled);

    midiSong back;
    loadFromMemory(back, bytes, "export.mid");
    EXPECT_EQ(back.division, song.song.division);
    int programs = 0;
    for (const auto& t : back.tracks) {
        for (const anyEvent* e : t->events) {
            if (e->kind() == kProgramChange)
                ++programs;
            if (e->kind() != kNoteOn)
                continue;
            const auto& n = static_cast<const NoteOnEvent&>(*e);
            exported.emplace(n.tick, channel(n), n.key, n.velocity);
        }
    }
    EXPECT_EQ(programs, roled);
    EXPECT_EQ(exported, arranged);
}

}  // namespace
}  // namespace qz
