// SPDX-License-Identifier: GPL-3.0-or-later
// Track classification and the music-box arrangement: the largest corpus file and a generated
// song of 16 tracks and 500,000 notes, thick with chords and bends. Arranging repeats what each
// Play does: empty the play list, roll the previous arrangement back, arrange again.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "arrange/arrangement.h"
#include "arrange/track_roles.h"
#include "song/smf_reader.h"
#include "support/smf_bytes.h"

namespace {

using qz::test::Bytes;

// Reads the whole corpus file into memory; a file that cannot be opened yields no bytes, since the
// stream returns end of file at once.
Bytes fileBytes(const std::string& name) {
    std::ifstream in(std::string(QZ_CORPUS_DIR) + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes `v` as a variable-length quantity of 7-bit groups, most significant first, with the high
// bit set on every group except the last. Example: 480 gives groups 0x60 and then 0x83, written
// reversed as 83 60; 0 gives the single byte 00.
void appendVarLen(Bytes& out, std::uint32_t v) {
    Bytes groups{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7) groups.push_back(static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    out.insert(out.end(), groups.rbegin(), groups.rend());
}

/// One track chunk from (tick, message) pairs; sorted by tick, the order of a tick kept.
Bytes trackChunk(std::vector<std::pair<std::uint32_t, Bytes>> messages) {
    // The stable sort keeps messages that share a tick in the order they were given, so the
    // controller messages at tick 0 keep their order. Sorting first also keeps `tick - last` from
    // ever going negative.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Bytes events;
    std::uint32_t last = 0;
    for (const auto& [tick, message] : messages) {
        appendVarLen(events, tick - last);
        events.insert(events.end(), message.begin(), message.end());
        last = tick;
    }
    // A closing event at delta zero ends the track.
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes chunk = qz::test::bytes("4D 54 72 6B");
    // The chunk's length, four bytes big-endian, counts only the event bytes that follow it.
    qz::test::appendBigEndian(chunk, static_cast<std::uint32_t>(events.size()), 4);
    chunk.insert(chunk.end(), events.begin(), events.end());
    return chunk;
}

/// 16 voices on their own channels (drums on channel 10 among them) playing on one grid, so that
/// every step is a chord across the tracks; every fifth note doubles the step before it within
/// its track, and every eighth note is bent up a semitone and back while it sounds.
Bytes generatedSong(int notesPerTrack) {
    Bytes file = qz::test::bytes("4D 54 68 64 00 00 00 06 00 01 00 11 01 E0");
    // The first track carries only two meta events at tick 0, and the 16 note tracks follow it.
    const Bytes conductor = trackChunk(
        {{0, qz::test::bytes("FF 51 03 07 A1 20")}, {0, qz::test::bytes("FF 58 04 04 02 18 08")}});
    file.insert(file.end(), conductor.begin(), conductor.end());
    for (int track = 0; track < 16; ++track) {
        const auto ch = static_cast<std::uint8_t>(track);
        // At tick 0 each track sends three controller messages. The third gives even tracks the
        // value 2 and odd tracks 12, the same range the bends below divide by. A program change of
        // `track * 7` follows.
        std::vector<std::pair<std::uint32_t, Bytes>> messages{
            {0, {static_cast<std::uint8_t>(0xB0 | ch), 101, 0}},
            {0, {static_cast<std::uint8_t>(0xB0 | ch), 100, 0}},
            {0,
             {static_cast<std::uint8_t>(0xB0 | ch), 6,
              static_cast<std::uint8_t>(track % 2 == 0 ? 2 : 12)}},
            {0, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(track * 7)}},
        };
        for (int j = 0; j < notesPerTrack; ++j) {
            // Within each group of five notes the steps run 0, 1, 2, 3, 3, so the fifth note
            // repeats the fourth note's step. Example: j = 4 gives step 3, and j = 5 gives step 4.
            const int step = j / 5 * 4 + std::min(j % 5, 3);
            // Steps are 120 ticks apart and start at tick 480. Each note-off comes 100 ticks after
            // its note-on, before the next step.
            const auto tick = static_cast<std::uint32_t>(step * 120 + 480);
            // Keys stay within 30 to 89, and velocities within 60 to 119.
            const auto key = static_cast<std::uint8_t>(30 + (j * 7 + track * 5) % 60);
            const auto velocity = static_cast<std::uint8_t>(60 + (j * 13 + track) % 60);
            messages.push_back({tick, {static_cast<std::uint8_t>(0x90 | ch), key, velocity}});
            messages.push_back({tick + 100, {static_cast<std::uint8_t>(0x80 | ch), key, 0}});
            if (j % 8 == 0) {
                const int range = track % 2 == 0 ? 2 : 12;
                // This is the centre, 8192, plus one semitone's share of 8191 for the track's
                // range, plus 10. For range 2 that is 12297, sent as 7-bit low and high bytes 9
                // and 96; for range 12 it is 8884.
                const int up = 8192 + 8191 / range + 10;
                messages.push_back(
                    {tick + 30,
                     {static_cast<std::uint8_t>(0xE0 | ch), static_cast<std::uint8_t>(up & 0x7F),
                      static_cast<std::uint8_t>(up >> 7)}});
                // The bend returns to the centre value at +60, while the note still sounds until
                // +100.
                messages.push_back({tick + 60, {static_cast<std::uint8_t>(0xE0 | ch), 0x00, 0x40}});
            }
        }
        const Bytes chunk = trackChunk(std::move(messages));
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

// 31250 notes per track, which across 16 tracks makes 500,000 notes.
constexpr int kGeneratedNotesPerTrack = 500000 / 16;

const Bytes& generatedSongBytes() {
    // The song is built on first use and shared by every benchmark that uses it.
    static const Bytes bytes = generatedSong(kGeneratedNotesPerTrack);
    return bytes;
}

std::int64_t noteCount(const qz::midiSong& song) {
    std::int64_t n = 0;
    for (const auto& t : song.tracks) {
        // Only note-on events are counted, and null entries are skipped.
        n += std::count_if(t->events.begin(), t->events.end(), [](const qz::anyEvent* e) {
            return e != nullptr && e->kind() == qz::kNoteOn;
        });
    }
    return n;
}

void classify(benchmark::State& state, const Bytes& file) {
    qz::midiSong song;
    // The song is loaded once, outside the timed loop, so only classification is measured.
    qz::loadFromMemory(song, file, "bench.mid");
    for (auto _ : state) {
        const qz::SongRoles roles = qz::classifyTracks(song);
        benchmark::DoNotOptimize(roles.melodyTrack);
    }
    // The rate counter divides the notes times the iterations by the time taken, giving notes per
    // second.
    state.counters["notes/s"] = benchmark::Counter(
        static_cast<double>(noteCount(song)) * state.iterations(), benchmark::Counter::kIsRate);
}

/// With `fates`, as Play arranges: the fate of every note reported for the box and the strip view.
void arrangeRepeatedly(benchmark::State& state, const Bytes& file, bool fates = false) {
    qz::midiSong song;
    qz::loadFromMemory(song, file, "bench.mid");
    // Tracks are classified once, before timing starts.
    qz::classifyTracks(song);
    qz::PlayListOwner owner(song);
    qz::ArrangementOptions options;
    // The benchmark argument selects the size, one of kLittle and kMonster.
    options.selectSize(static_cast<int>(state.range(0)));
    // One report is reused across all iterations, and it is passed only when `fates` is set.
    qz::ArrangementReport report;
    for (auto _ : state) {
        owner.list().releaseOwnedEvents();
        qz::arrange(song, owner.list(), options, fates ? &report : nullptr);
        benchmark::DoNotOptimize(owner.list().count());
    }
    state.counters["notes/s"] = benchmark::Counter(
        static_cast<double>(noteCount(song)) * state.iterations(), benchmark::Counter::kIsRate);
    // This records how many events the last arrangement put in the play list.
    state.counters["played"] = static_cast<double>(owner.list().count());
}

void BM_ClassifyLargestCorpusFile(benchmark::State& state) {
    classify(state, fileBytes("lp-beethoven7-1.mid"));
}
BENCHMARK(BM_ClassifyLargestCorpusFile)->Unit(benchmark::kMillisecond);

void BM_ArrangeLargestCorpusFile(benchmark::State& state) {
    arrangeRepeatedly(state, fileBytes("lp-beethoven7-1.mid"));
}
BENCHMARK(BM_ArrangeLargestCorpusFile)
    ->Arg(qz::kLittle)
    ->Arg(qz::kMonster)
    ->Unit(benchmark::kMillisecond);

void BM_ClassifyGeneratedSong(benchmark::State& state) {
    classify(state, generatedSongBytes());
}
BENCHMARK(BM_ClassifyGeneratedSong)->Unit(benchmark::kMillisecond);

void BM_ArrangeGeneratedSong(benchmark::State& state) {
    arrangeRepeatedly(state, generatedSongBytes());
}
BENCHMARK(BM_ArrangeGeneratedSong)
    ->Arg(qz::kLittle)
    ->Arg(qz::kMonster)
    ->Unit(benchmark::kMillisecond);

void BM_ArrangeGeneratedSongWithFates(benchmark::State& state) {
    arrangeRepeatedly(state, generatedSongBytes(), true);
}
BENCHMARK(BM_ArrangeGeneratedSongWithFates)
    ->Arg(qz::kLittle)
    ->Arg(qz::kMonster)
    ->Unit(benchmark::kMillisecond);

}  // namespace
