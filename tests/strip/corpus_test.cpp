// SPDX-License-Identifier: GPL-3.0-or-later
// Every song of the corpus fits every built-in mechanism, and the fit keeps the mechanism's rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "arrange/arrangement.h"
#include "song/smf_reader.h"
#include "strip/strip_outputs.h"

namespace qz {
namespace {

std::vector<std::filesystem::path> goodCorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(QZ_CORPUS_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("bad-") && (name.ends_with(".mid") || name.ends_with(".kar")))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// What every fit must keep: each note counted once, each hole on the line of a comb key of its
/// pitch class, and no two holes of one line at one tick or closer than the gap.
void expectTheRulesKept(const StripFit& fit) {
    const Mechanism& m = fit.mechanism;
    const FitCounts counts = fit.counts();
    std::int64_t sum = 0;
    for (const std::int64_t n : counts.byStatus) sum += n;
    EXPECT_EQ(sum, counts.notes);
    std::map<int, std::vector<std::int32_t>> ticksByLine;
    for (const FittedNote& n : fit.notes) {
        const int k = n.note.key + fit.transpose;
        if (n.status == NoteStatus::OffComb) {
            EXPECT_EQ(n.line, -1);
            continue;
        }
        ASSERT_EQ(m.lineOf(n.key), n.line);
        EXPECT_EQ(((n.key - k) % 12 + 12) % 12, 0) << n.key << " for " << k;
        if (isPlaced(n.status))
            ticksByLine[n.line].push_back(n.note.tick);
    }
    for (auto& [line, ticks] : ticksByLine) {
        std::sort(ticks.begin(), ticks.end());
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            const double apart =
                static_cast<double>(ticks[i] - ticks[i - 1]) / fit.division * fit.mmPerBeat;
            ASSERT_GE(apart, m.gap - 1e-6) << "line " << line << " at tick " << ticks[i];
        }
    }
}

TEST(Corpus, EverySongFitsEveryBuiltInMechanism) {
    const auto files = goodCorpusFiles();
    ASSERT_GT(files.size(), 20u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        midiSong song;
        load(song, file.string());
        const SongRoles roles = classifyTracks(song);
        PlayListOwner owner(song);
        for (const Mechanism& m : builtInMechanisms()) {
            SCOPED_TRACE(m.name);
            const PaperStrip strip =
                makePaperStrip(song, owner.list(), roles, ArrangementOptions{}, {m, {}});
            expectTheRulesKept(strip.fit);
            EXPECT_EQ(strip.fit.notes.size(), stripNotesOf(owner.list(), roles).size());
            EXPECT_NO_THROW(layoutForPrinting(strip.fit, HolesAlong(strip.fit), Paper::A4));
        }
    }
}

}  // namespace
}  // namespace qz
