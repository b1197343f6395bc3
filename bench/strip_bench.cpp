// SPDX-License-Identifier: GPL-3.0-or-later
// Paper strips: the PDF and the SVG of a typical song, from its file to the finished bytes, and
// the fitting and cutting of the large generated song, whose time and memory must grow only with
// its notes.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "arrange/arrangement.h"
#include "bench/allocation_counter.h"
#include "bench/large_song.h"
#include "song/smf_reader.h"
#include "strip/strip_outputs.h"

namespace {

using qz::bench::SongBytes;

SongBytes corpusFile(const std::string& name) {
    std::ifstream in(std::string(QZ_CORPUS_DIR) + "/" + name, std::ios::binary);
    return SongBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const qz::Mechanism& twentyNotes() {
    return qz::builtInMechanisms()[1];
}

/// What `qazmir-cli strip song.mid --box 20 -o OUT` does between reading the file and writing
/// OUT: read, classify, arrange, fit and draw. mma-twinkle.mid: 635 notes on the strip.
template <bool Pdf>
void BM_StripOfATypicalSong(benchmark::State& state) {
    const SongBytes file = corpusFile("mma-twinkle.mid");
    std::size_t bytes = 0;
    std::size_t holes = 0;
    for (auto _ : state) {
        qz::midiSong song;
        qz::loadFromMemory(song, file, "mma-twinkle.mid");
        const qz::SongRoles roles = qz::classifyTracks(song);
        qz::PlayListOwner owner(song);
        const qz::PaperStrip strip =
            qz::makePaperStrip(song, owner.list(), roles, {}, {twentyNotes(), {}});
        const qz::ByteSink out = Pdf ? qz::stripPdf(strip, qz::Paper::A4) : qz::stripSvg(strip);
        bytes = out.size();
        holes = static_cast<std::size_t>(strip.fit.counts().holes());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["holes"] = static_cast<double>(holes);
    state.counters["file kB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_StripOfATypicalSong<true>)
    ->Name("BM_PdfOfATypicalSong")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripOfATypicalSong<false>)
    ->Name("BM_SvgOfATypicalSong")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

/// The large song (its first `range(0)` events) arranged once at the largest size, then fitted to
/// the 20-note comb at 12 mm a beat and cut into A4 pieces again and again. Reports nanoseconds
/// and peak heap bytes per note of the play list: both stay flat as the song grows. (The automatic
/// millimetres per beat place the notes up to five times, as often as the song asks.)
void BM_LayOutTheLargeSong(benchmark::State& state) {
    qz::midiSong song;
    qz::loadFromMemory(song, qz::bench::largeSong(state.range(0)), "large.mid");
    const qz::SongRoles roles = qz::classifyTracks(song);
    qz::PlayListOwner owner(song);
    qz::ArrangementOptions options;
    options.selectSize(qz::kMonster);
    qz::arrange(song, owner.list(), options);

    auto& heap = qz::bench::allocations();
    std::size_t notes = 1;
    std::size_t peak = 0;
    std::size_t pieces = 0;
    for (auto _ : state) {
        const std::size_t before = heap.inUse;
        heap.resetPeak();
        const qz::StripFit fit = qz::fitStrip(qz::stripNotesOf(owner.list(), roles), twentyNotes(),
                                              song.division, {std::nullopt, 12.0});
        const qz::HolesAlong holes(fit);
        const qz::PrintLayout layout = qz::layoutForPrinting(fit, holes, qz::Paper::A4);
        peak = heap.peak - before;
        notes = std::max<std::size_t>(fit.notes.size(), 1);
        pieces = layout.pieces.size();
        benchmark::DoNotOptimize(layout.pages);
    }
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["ns/note"] =
        benchmark::Counter(static_cast<double>(notes) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak bytes/note"] = static_cast<double>(peak) / static_cast<double>(notes);
}
BENCHMARK(BM_LayOutTheLargeSong)
    ->Arg(qz::bench::kLargeSongEvents / 4)
    ->Arg(qz::bench::kLargeSongEvents / 2)
    ->Arg(qz::bench::kLargeSongEvents)
    ->Arg(qz::bench::kLargeSongEvents * 4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
