// SPDX-License-Identifier: GPL-3.0-or-later
// Printed cylinders: the STL and the 3MF of a typical song, from its file to the finished bytes,
// and the fitting and meshing of ever more pins on a large drum, whose time and memory must grow
// only with its pins.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "arrange/arrangement.h"
#include "bench/allocation_counter.h"
#include "bench/large_song.h"
#include "cylinder/cylinder_outputs.h"
#include "cylinder/cylinder_solid.h"
#include "song/smf_reader.h"

namespace {

using qz::bench::SongBytes;

SongBytes corpusFile(const std::string& name) {
    std::ifstream in(std::string(QZ_CORPUS_DIR) + "/" + name, std::ios::binary);
    return SongBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// What `qazmir-cli cylinder song.mid --comb 18C -o OUT` does between reading the file and
/// writing OUT: read, classify, arrange, fit and build the solid. dmp-twinkle.kar: 132 pins.
template <bool ThreeMf>
void BM_CylinderOfATypicalSong(benchmark::State& state) {
    const SongBytes file = corpusFile("dmp-twinkle.kar");
    std::size_t bytes = 0;
    std::size_t pins = 0;
    for (auto _ : state) {
        qz::midiSong song;
        qz::loadFromMemory(song, file, "dmp-twinkle.kar");
        const qz::SongRoles roles = qz::classifyTracks(song);
        qz::PlayListOwner owner(song);
        const qz::Cylinder cylinder =
            qz::makeCylinder(song, owner.list(), roles, {}, qz::builtInCombs().front(), {});
        const qz::ByteSink out =
            ThreeMf ? qz::cylinder3mf(cylinder.fit, cylinder.title) : qz::cylinderStl(cylinder.fit);
        bytes = out.size();
        pins = static_cast<std::size_t>(cylinder.fit.counts().pins());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pins"] = static_cast<double>(pins);
    state.counters["file kB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_CylinderOfATypicalSong<false>)
    ->Name("BM_StlOfATypicalSong")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderOfATypicalSong<true>)
    ->Name("BM_3mfOfATypicalSong")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

/// A drum as large as a comb profile may make it, with every key of four octaves: the longer
/// its turn, the more of the large song it holds.
qz::Comb largeDrum(double turn) {
    qz::Comb c = qz::builtInCombs().front();
    c.name = "large";
    c.keys.clear();
    for (int k = 48; k < 96; ++k) c.keys.push_back(k);
    c.diameter = 400;
    c.length = 1.35 + 47 * 0.9 + 1;
    c.turn = turn;
    return c;
}

/// The large song arranged once at the largest size, then fitted to a drum turning in
/// `range(0)` seconds and meshed, again and again. Reports nanoseconds and peak heap bytes per
/// pin: both stay flat as the pins grow (the mesh also holds the drum's bare rings, a fixed cost
/// that fewer pins share).
void BM_PinTheLargeSong(benchmark::State& state) {
    qz::midiSong song;
    qz::loadFromMemory(song, qz::bench::largeSong(qz::bench::kLargeSongEvents), "large.mid");
    const qz::SongRoles roles = qz::classifyTracks(song);
    qz::PlayListOwner owner(song);
    qz::ArrangementOptions options;
    options.selectSize(qz::kMonster);
    options.lowLimit = "0";
    options.highLimit = "127";
    qz::arrange(song, owner.list(), options);
    const std::vector<qz::StripNote> notes = qz::stripNotesOf(owner.list(), roles);
    const qz::Comb comb = largeDrum(static_cast<double>(state.range(0)));

    auto& heap = qz::bench::allocations();
    std::size_t pins = 1;
    std::size_t peak = 0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        const std::size_t before = heap.inUse;
        heap.resetPeak();
        const qz::CylinderFit fit =
            qz::fitCylinder(notes, comb, song.division, qz::baseTempo(song, roles), {0, {}});
        const qz::Mesh mesh = qz::cylinderSolid(fit);
        peak = heap.peak - before;
        pins = std::max<std::size_t>(static_cast<std::size_t>(fit.counts().pins()), 1);
        triangles = mesh.triangles.size();
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.counters["pins"] = static_cast<double>(pins);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["ns/pin"] =
        benchmark::Counter(static_cast<double>(pins) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak bytes/pin"] = static_cast<double>(peak) / static_cast<double>(pins);
}
BENCHMARK(BM_PinTheLargeSong)->Arg(60)->Arg(120)->Arg(240)->Arg(480)->Unit(benchmark::kMillisecond);

}  // namespace
