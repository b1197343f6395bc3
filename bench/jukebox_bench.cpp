// SPDX-License-Identifier: GPL-3.0-or-later
// The jukebox with large collections: a list file of a million lines, a folder of ten thousand
// files, a queue of a hundred thousand entries to sort.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "jukebox/folder_scan.h"
#include "jukebox/jukebox_queue.h"
#include "jukebox/list_file.h"
#include "support/temp_folder.h"

namespace {

/// Paths as a collection holds them: albums of a dozen tracks under one music folder, the
/// albums in no order.
std::vector<std::string> collectionPaths(std::size_t count) {
    std::vector<std::string> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t album = (i / 12 * 7919) % (count / 12 + 1);
        paths.push_back("/home/listener/Music/Album " + std::to_string(album) + "/" +
                        std::to_string(i % 12 + 1) + " Track.mid");
    }
    return paths;
}

void BM_ReadListFileOfAMillionLines(benchmark::State& state) {
    const qz::test::TempFolder folder;
    const std::string path = folder.path() + "big.qzl";
    qz::writeListFile(path, collectionPaths(1'000'000));
    std::size_t entries = 0;
    for (auto _ : state) {
        const std::vector<std::string> read = qz::readListFile(path);
        entries = read.size();
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ReadListFileOfAMillionLines)->Unit(benchmark::kMillisecond);

void BM_ScanAFolderOfTenThousandFiles(benchmark::State& state) {
    const qz::test::TempFolder folder;
    for (int i = 0; i < 10'000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "big/%05d %s", i, i % 10 == 9 ? "notes.txt" : "song.mid");
        folder.file(name);
    }
    int added = 0;
    for (auto _ : state) {
        qz::JukeboxQueue queue;
        added = qz::addDroppedPaths({folder.path() + "big"}, queue);
        benchmark::DoNotOptimize(queue.count());
    }
    state.counters["added"] = added;
}
BENCHMARK(BM_ScanAFolderOfTenThousandFiles)->Unit(benchmark::kMillisecond);

void BM_SortAQueueOfAHundredThousand(benchmark::State& state) {
    const std::vector<std::string> paths = collectionPaths(100'000);
    qz::JukeboxQueue queue;
    for (auto _ : state) {
        state.PauseTiming();
        queue.replace(paths);
        state.ResumeTiming();
        queue.sort();
        benchmark::DoNotOptimize(queue.entry(0).data());
    }
}
BENCHMARK(BM_SortAQueueOfAHundredThousand)->Unit(benchmark::kMillisecond);

}  // namespace
