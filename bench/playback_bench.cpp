// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of the sequencer: how late each group reaches the output against its due time, whether
// lateness adds up over a long song (drift), and the CPU time playing costs. The groups go to the
// in-process capturing output, so what is measured is the timer service and the sequencer alone.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <future>

#include "playback/capture_output.h"
#include "playback/message_sink.h"
#include "playback/midi_device.h"
#include "playback/sequencer.h"
#include "playback/timer_service.h"
#include "song/events.h"
#include "song/song.h"
#include "song/track.h"

namespace qz {
namespace {

using Clock = std::chrono::steady_clock;

class DropSink : public MessageSink {
  public:
    void showMessage(const std::string&) override {}
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

/// `groups` groups of one control change each, `spacing` microseconds apart (division 480, tempo
/// chosen so that ten ticks make the spacing).
void BM_GroupLateness(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    const std::int32_t spacingMicros = static_cast<std::int32_t>(state.range(1));
    const std::int32_t tempo = spacingMicros * 480 / 10;
    for (auto _ : state) {
        midiSong song;
        midiTrack list(&song, 0);
        for (int i = 0; i < groups; ++i) {
            auto* e = new ControlChangeEvent(i * 10, 0);
            e->controller = 7;
            e->value = static_cast<std::uint8_t>(i & 0x7F);
            list.add(e);
        }
        auto log = std::make_shared<CaptureLog>();
        std::vector<std::unique_ptr<MidiBackend>> backends;
        backends.push_back(std::make_unique<CaptureBackend>(log));
        DropSink sink;
        TimerService timers;
        MidiDevice device(std::make_unique<OutputCatalog>(std::move(backends)));
        device.OpenDevice(0);
        Sequencer sequencer(device, timers, sink);
        sequencer.SetTempo(tempo);
        std::promise<void> ended;
        sequencer.setOnSongEnd([&] { ended.set_value(); });

        const double cpuBefore = cpuSeconds();
        const auto wallBefore = Clock::now();
        sequencer.Start(&list, false, false);
        ended.get_future().wait();
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        const double cpu = cpuSeconds() - cpuBefore;

        const auto messages = log->messages();
        // Against the schedule as it stood at the start: a callback held up past the next group
        // moves the rest of the song later, and that shows here as lasting lateness.
        const auto origin = sequencer.startedAt();
        const auto spacing = std::chrono::microseconds(tempo / 480 * 10);
        std::vector<double> lateness;
        std::vector<double> gapError;  // each gap between groups less the gap due: a burst is < 0
        lateness.reserve(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const auto due = origin + spacing * static_cast<std::int64_t>(i);
            lateness.push_back(
                std::chrono::duration<double, std::milli>(messages[i].time - due).count());
            if (i > 0) {
                gapError.push_back(std::chrono::duration<double, std::milli>(
                                       messages[i].time - messages[i - 1].time - spacing)
                                       .count());
            }
        }
        state.counters["groups"] = static_cast<double>(messages.size());
        state.counters["median_ms"] = percentile(lateness, 0.5);
        state.counters["p99_ms"] = percentile(lateness, 0.99);
        state.counters["max_ms"] = *std::max_element(lateness.begin(), lateness.end());
        state.counters["min_ms"] = *std::min_element(lateness.begin(), lateness.end());
        // Drift: how much later the last group is than the first. Due times count from the start,
        // so rounding never adds up; what grows it is the callbacks held up past the next group,
        // each of which moves the rest of the song later instead of sending a burst.
        state.counters["drift_ms"] = lateness.back() - lateness.front();
        state.counters["gap_min_ms"] = *std::min_element(gapError.begin(), gapError.end());
        state.counters["gap_p99_ms"] = percentile(gapError, 0.99);
        state.counters["song_s"] = wall;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        list.deleteAllEvents();
    }
}
BENCHMARK(BM_GroupLateness)
    ->Args({10000, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_GroupLateness)
    ->Args({1000, 20000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace qz
