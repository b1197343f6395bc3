// SPDX-License-Identifier: GPL-3.0-or-later
// The window thread and the processor while the large song plays, with the strip view open and
// closed, and what repaints while nothing plays. Plays into the capturing output on the offscreen
// platform (unless a display is set), so only the player's own work is measured.
//
//   strip_view_bench --benchmark_filter=Stalls   longest and typical gaps of a 5 ms window timer
//   strip_view_bench --benchmark_filter=Cpu      processor time a second of playing costs, view
//                                                closed and open in turn (the process's, and the
//                                                window thread's alone)
//   strip_view_bench --benchmark_filter=Stopped  paints in two seconds with everything stopped

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/large_song.h"
#include "gui/application.h"
#include "gui/box_works.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"
#include "gui/strip_view_window.h"
#include "playback/capture_output.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

/// Processor seconds of the calling thread alone: the window thread, without the sequencer's.
double windowThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

/// Runs the window thread's event loop for `ms` (the benchmark's own thread is the window thread).
void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// The player with the large song loaded, playing into the capturing output.
struct Rig {
    Rig() {
        const bench::SongBytes song = bench::largeSong();
        std::ofstream(songPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(song.data()),
                   static_cast<std::streamsize>(song.size()));
        fs::create_directories(settings);
        app = std::make_unique<gui::Application>(gui::StartupOptions{
            SettingsPlace(settings, settings), [] {
                std::vector<std::unique_ptr<MidiBackend>> backends;
                backends.push_back(
                    std::make_unique<CaptureBackend>(std::make_shared<CaptureLog>()));
                return std::make_unique<OutputCatalog>(std::move(backends));
            }});
        app->start({});
        main().show();
        runEventLoop(200);  // the output opens
        main().LoadByName(QString::fromStdString(songPath.string()));
    }
    ~Rig() {
        main().StopClick();
        main().close();
        app.reset();
        fs::remove_all(settings);
        fs::remove(songPath);
    }

    gui::TMainform& main() { return app->Mainform(); }

    /// Plays until the arranged song sounds, with the strip view open or not.
    void play(bool viewOpen) {
        if (viewOpen) {
            main().stripView().show();
        } else if (main().findChild<gui::StripViewWindow*>() != nullptr) {
            main().stripView().hide();
        }
        main().ActionPlay->trigger();
        while (!main().player().monitor().position().sounding) runEventLoop(20);
        runEventLoop(500);  // past the first layout
    }

    fs::path songPath = fs::temp_directory_path() / "qz-strip-view-bench.mid";
    fs::path settings = fs::temp_directory_path() / "qz-strip-view-bench";
    std::unique_ptr<gui::Application> app;
};

/// Gaps between the ticks of a 5 ms timer on the window thread: from Play until the song has
/// sounded for half a second (the arrangement and its layout, in Play's own turn), then over three
/// seconds of playing.
void BM_WindowThreadStalls(benchmark::State& state) {
    Rig rig;
    const bool viewOpen = state.range(0) != 0;
    for (auto _ : state) {
        std::vector<double> starting;
        std::vector<double> playing;
        std::vector<double>* gaps = &starting;
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gaps->push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            clock.restart();
        });
        tick.start();
        rig.play(viewOpen);
        gaps = &playing;
        clock.restart();
        runEventLoop(3000);
        tick.stop();
        rig.main().StopClick();
        std::sort(playing.begin(), playing.end());
        state.counters["play_longest_gap_ms"] =
            starting.empty() ? 0 : *std::max_element(starting.begin(), starting.end());
        state.counters["longest_gap_ms"] = playing.empty() ? 0 : playing.back();
        state.counters["p99_gap_ms"] = playing.empty() ? 0 : playing[playing.size() * 99 / 100];
    }
}
BENCHMARK(BM_WindowThreadStalls)
    ->ArgName("view_open")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

/// Processor seconds per second of playing, with the view closed and open in turn while one Play
/// goes on: five rounds of four seconds each way, so that the song's busier and quieter stretches
/// and the machine's other work fall on both alike. Medians, and their ratio.
void BM_CpuWhilePlaying(benchmark::State& state) {
    constexpr int kRounds = 5;
    constexpr int kWindowMs = 4000;
    Rig rig;
    // The spring must not slow the music from round to round, nor run down before the end.
    rig.app->Option().PlutoniumBattery->setChecked(true);
    for (auto _ : state) {
        rig.play(false);
        std::vector<double> process[2];
        std::vector<double> window[2];
        std::vector<double> stripPaints;
        for (int round = 0; round < kRounds; ++round) {
            for (const bool open : {false, true}) {
                open ? rig.main().stripView().show() : rig.main().stripView().hide();
                runEventLoop(300);  // the first frames after showing are not the steady cost
                const double before = processSeconds();
                const double windowBefore = windowThreadSeconds();
                const int paintsBefore = rig.main().stripView().canvas().paintCount();
                runEventLoop(kWindowMs);
                if (open) {
                    stripPaints.push_back(
                        (rig.main().stripView().canvas().paintCount() - paintsBefore) * 1000.0 /
                        kWindowMs);
                }
                process[open].push_back((processSeconds() - before) * 1000 / kWindowMs);
                // The view's cost lies on the window thread; the process figure also holds the
                // timer thread's, which varies from run to run on a busy machine.
                window[open].push_back((windowThreadSeconds() - windowBefore) * 1000 / kWindowMs);
            }
        }
        rig.main().StopClick();
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        state.counters["closed_cpu_per_s"] = median(process[0]);
        state.counters["open_cpu_per_s"] = median(process[1]);
        state.counters["open_to_closed"] = median(process[1]) / median(process[0]);
        state.counters["closed_window_cpu_per_s"] = median(window[0]);
        state.counters["open_window_cpu_per_s"] = median(window[1]);
        state.counters["strip_paints_per_s"] = median(stripPaints);
    }
}
BENCHMARK(BM_CpuWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);

/// Laying out the arranged large song for the box and the strip view, which the arrangement does
/// aside, once per arrangement.
void BM_LayOutArrangedSong(benchmark::State& state) {
    Rig rig;
    rig.play(false);
    rig.main().StopClick();
    for (auto _ : state) {
        const MusicBoxPlayer& player = rig.main().player();
        const StripViewLayout layout =
            arrangementLayout(player.arrangementReport(), player.stripFit(), player.stripSerials());
        benchmark::DoNotOptimize(layout.notes.size());
        state.counters["notes"] = static_cast<double>(layout.notes.size());
    }
}
BENCHMARK(BM_LayOutArrangedSong)->Unit(benchmark::kMillisecond);

/// Paints of the box and the strip in two seconds after Stop; should be none.
void BM_RepaintsStopped(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.play(true);
        rig.main().StopClick();
        runEventLoop(100);  // the picture at rest
        const int strip = rig.main().stripView().canvas().paintCount();
        const double before = processSeconds();
        runEventLoop(2000);
        state.counters["strip_paints"] = rig.main().stripView().canvas().paintCount() - strip;
        state.counters["frames_running"] =
            rig.main().works().isMoving() || rig.main().stripView().canvas().isMoving();
        state.counters["cpu_per_s"] = (processSeconds() - before) / 2;
    }
}
BENCHMARK(BM_RepaintsStopped)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qz

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    qz::gui::setMessageRecorder([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
