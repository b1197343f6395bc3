// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing Standard MIDI Files: events per second and heap bytes per event.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "bench/allocation_counter.h"
#include "bench/large_song.h"
#include "song/smf_reader.h"
#include "support/smf_bytes.h"
#include "vocab/event_descriptions.h"
#include "vocab/event_log.h"

namespace {

using qz::test::Bytes;

Bytes fileBytes(const std::string& name) {
    std::ifstream in(std::string(QZ_CORPUS_DIR) + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// A format 1 file of one track: `notes` notes on rotating keys and channels, each note-on
/// followed by its note-off unless `withNoteOffs` is false (then every note needs repairing).
Bytes generatedFile(int notes, bool withNoteOffs) {
    Bytes events;
    for (int i = 0; i < notes; ++i) {
        const auto ch = static_cast<std::uint8_t>(i % 16);
        const auto key = static_cast<std::uint8_t>(36 + i % 48);
        events.insert(events.end(), {0x00, static_cast<std::uint8_t>(0x90 | ch), key, 100});
        if (withNoteOffs) events.insert(events.end(), {0x0A, static_cast<std::uint8_t>(0x80 | ch), key, 64});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes file = qz::test::bytes("4D 54 68 64 00 00 00 06 00 01 00 01 01 E0 4D 54 72 6B");
    qz::test::appendBigEndian(file, static_cast<std::uint32_t>(events.size()), 4);
    file.insert(file.end(), events.begin(), events.end());
    return file;
}

std::size_t eventCount(const qz::midiSong& song) {
    std::size_t n = 0;
    for (const auto& t : song.tracks) n += t->events.size();
    return n;
}

/// Reads and pairs the file again and again. "events/s" counts the events of the file (note-offs
/// included) read and paired per second, or the events the song keeps when the file's count is not
/// given; the peak of the heap while reading is given per event the song keeps (note-offs become
/// durations) and per event of the file.
void readBytes(benchmark::State& state, const Bytes& file,
               std::optional<std::size_t> eventsInFile) {
    auto& heap = qz::bench::allocations();
    std::size_t peak = 0;
    std::size_t kept = 1;
    for (auto _ : state) {
        qz::midiSong song;
        const std::size_t before = heap.inUse;
        heap.resetPeak();
        qz::loadFromMemory(song, file, "bench.mid");
        peak = heap.peak - before;
        kept = std::max<std::size_t>(eventCount(song), 1);
        benchmark::DoNotOptimize(song.lastTick);
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(eventsInFile.value_or(kept)) * state.iterations(),
                           benchmark::Counter::kIsRate);
    state.counters["peak bytes/event"] = static_cast<double>(peak / kept);
    if (eventsInFile)
        state.counters["peak bytes/file event"] = static_cast<double>(peak / *eventsInFile);
}

void BM_ReadLargestCorpusFile(benchmark::State& state) {
    // Counted as the events the song keeps: the file's own count is not at hand.
    readBytes(state, fileBytes("lp-beethoven7-1.mid"), std::nullopt);
}
BENCHMARK(BM_ReadLargestCorpusFile)->Unit(benchmark::kMillisecond);

void BM_ReadMillionEvents(benchmark::State& state) {
    readBytes(state, generatedFile(500000, true), 1000000);
}
BENCHMARK(BM_ReadMillionEvents)->Unit(benchmark::kMillisecond);

/// The file of the users' measurements: 989,048 events in 16 tracks, 3.1 MB.
void BM_ReadLargeSong(benchmark::State& state) {
    readBytes(state, qz::bench::largeSong(), qz::bench::kLargeSongEvents);
}
BENCHMARK(BM_ReadLargeSong)->Unit(benchmark::kMillisecond);

/// What `qazmir-cli describe` writes for every event, into a buffer emptied as the command hands
/// it on: events and characters per second.
void BM_DescribeLargeSong(benchmark::State& state) {
    qz::midiSong song;
    qz::loadFromMemory(song, qz::bench::largeSong(), "bench.mid");
    qz::TextBuffer text;
    std::size_t characters = 0;
    for (auto _ : state) {
        characters = 0;
        for (const auto& t : song.tracks) {
            for (const qz::anyEvent* e : t->events) {
                qz::appendTimeStamp(text, *e);
                e->describeTo(text);
                text.append('\n');
                if (text.size() >= 1 << 16) {
                    characters += text.size();
                    benchmark::DoNotOptimize(text.view().data());
                    text.clear();
                }
            }
        }
        characters += text.size();
        text.clear();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["events/s"] = benchmark::Counter(
        static_cast<double>(eventCount(song)) * iterations, benchmark::Counter::kIsRate);
    state.counters["bytes/s"] =
        benchmark::Counter(static_cast<double>(characters) * iterations,
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}
BENCHMARK(BM_DescribeLargeSong)->Unit(benchmark::kMillisecond);

void BM_ReadNoteOnsWithoutNoteOffs(benchmark::State& state) {
    readBytes(state, generatedFile(200000, false), 200000);
}
BENCHMARK(BM_ReadNoteOnsWithoutNoteOffs)->Unit(benchmark::kMillisecond);

/// Files of about 1 MB shaped to find the reader's slow or hungry paths.
enum class Shape { UnpairedSameKey, TempoMovesIntoLongFirstTrack, FarEndTinyMeasures, ManyTracks, ManySignatures };

Bytes chunkOf(const Bytes& events) {
    Bytes chunk = qz::test::bytes("4D 54 72 6B");
    qz::test::appendBigEndian(chunk, static_cast<std::uint32_t>(events.size()), 4);
    chunk.insert(chunk.end(), events.begin(), events.end());
    return chunk;
}

Bytes fileOf(int division, const std::vector<Bytes>& chunks) {
    Bytes file = qz::test::bytes("4D 54 68 64 00 00 00 06 00 01");
    qz::test::appendBigEndian(file, static_cast<std::uint32_t>(chunks.size()), 2);
    qz::test::appendBigEndian(file, static_cast<std::uint32_t>(division), 2);
    for (const Bytes& c : chunks) file.insert(file.end(), c.begin(), c.end());
    return file;
}

Bytes adversarialFile(Shape shape) {
    constexpr std::size_t kSize = 1 << 20;
    const Bytes end = qz::test::bytes("00 FF 2F 00");
    Bytes events;
    std::vector<Bytes> chunks;
    switch (shape) {
        case Shape::UnpairedSameKey:  // every note needs repairing and a log line
            events = qz::test::bytes("00 90 3C 64");
            while (events.size() < kSize) events.insert(events.end(), {0x00, 0x3C, 0x64});
            events.insert(events.end(), end.begin(), end.end());
            return fileOf(96, {chunkOf(events)});
        case Shape::TempoMovesIntoLongFirstTrack: {  // half the file moves into the other half
            events = qz::test::bytes("00 B0 07 64");
            while (events.size() < kSize / 2) events.insert(events.end(), {0x01, 0x07, 0x64});
            events.insert(events.end(), end.begin(), end.end());
            Bytes tempos;
            while (tempos.size() < kSize / 2) tempos.insert(tempos.end(), {0x01, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
            tempos.insert(tempos.end(), end.begin(), end.end());
            return fileOf(96, {chunkOf(events), chunkOf(tempos)});
        }
        case Shape::FarEndTinyMeasures:  // one tick a beat, the song's end near the int32 limit
            events = qz::test::bytes("00 FF 58 04 01 02 18 08  87 FF FF FF 7F 90 3C 64  00 FF 2F 00");
            return fileOf(1, {chunkOf(events)});
        case Shape::ManyTracks:  // as many chunks as the header can count
            for (int i = 0; i < 32767; ++i) chunks.push_back(chunkOf(qz::test::bytes("00 90 3C 64 00 FF 2F 00")));
            return fileOf(96, chunks);
        case Shape::ManySignatures:  // a time signature before every note
            while (events.size() < kSize) {
                events.insert(events.end(), {0x01, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08, 0x00, 0x90, 0x3C, 0x64});
            }
            events.insert(events.end(), end.begin(), end.end());
            return fileOf(96, {chunkOf(events)});
    }
    return {};
}

/// Reads the file with a log that keeps every line, as the player's log window does.
void BM_ReadAdversarialMegabyte(benchmark::State& state) {
    const Bytes file = adversarialFile(static_cast<Shape>(state.range(0)));
    auto& heap = qz::bench::allocations();
    std::size_t peak = 0;
    for (auto _ : state) {
        qz::midiSong song;
        qz::EventLog log;
        song.log = &log;
        const std::size_t before = heap.inUse;
        heap.resetPeak();
        qz::loadFromMemory(song, file, "bench.mid");
        peak = heap.peak - before;
        benchmark::DoNotOptimize(song.lastTick);
    }
    state.counters["file bytes"] = static_cast<double>(file.size());
    state.counters["peak MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_ReadAdversarialMegabyte)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

/// A jukebox evening: one song object loads every corpus file and the large song in turn, round
/// after round, as the jukebox loads each entry into the player's song. What the song holds after
/// the first round and after the last must be the same: nothing of an earlier song stays behind.
void BM_LoadCorpusInTurn(benchmark::State& state) {
    std::vector<Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(QZ_CORPUS_DIR)) {
        const auto extension = entry.path().extension();
        if (extension == ".mid" || extension == ".kar") files.push_back(fileBytes(entry.path().filename().string()));
    }
    files.push_back(qz::bench::largeSong());
    auto& heap = qz::bench::allocations();
    constexpr int kRounds = 5;
    std::size_t afterFirst = 0;
    std::size_t afterLast = 0;
    for (auto _ : state) {
        qz::midiSong song;
        const std::size_t before = heap.inUse;
        for (int round = 0; round < kRounds; ++round) {
            for (const Bytes& file : files) {
                try {
                    qz::loadFromMemory(song, file, "jukebox.mid");
                } catch (const qz::MidiReadError&) {
                    // Damaged files of the corpus fail, as they do in the jukebox.
                }
            }
            if (round == 0) afterFirst = heap.inUse - before;
        }
        afterLast = heap.inUse - before;
        benchmark::DoNotOptimize(song.lastTick);
    }
    state.counters["songs/s"] = benchmark::Counter(static_cast<double>(files.size() * kRounds) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
    state.counters["held kB after 1 round"] = static_cast<double>(afterFirst) / 1e3;
    state.counters["held kB after 5 rounds"] = static_cast<double>(afterLast) / 1e3;
}
BENCHMARK(BM_LoadCorpusInTurn)->Unit(benchmark::kMillisecond);

void BM_WriteMillionEvents(benchmark::State& state) {
    qz::midiSong song;
    qz::loadFromMemory(song, generatedFile(state.range(0) / 2, true), "bench.mid");
    for (auto _ : state) {
        qz::ByteSink out;
        song.write(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteMillionEvents)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
