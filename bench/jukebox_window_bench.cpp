// SPDX-License-Identifier: GPL-3.0-or-later
// Showing a long queue in the jukebox window: the queue handed to the list and the window painted,
// for queues of many thousands of entries, and what reading one song's title costs the thread that
// reads titles (never the window's). Runs on the offscreen platform unless a display is set.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

#include <filesystem>
#include <fstream>

#include "bench/large_song.h"
#include "jukebox/song_titles.h"

#include "gui/application.h"
#include "gui/jukebox_window.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "playback/capture_output.h"

namespace qz {
namespace {

void BM_ShowQueue(benchmark::State& state) {
    const auto settings = std::filesystem::temp_directory_path() / "qz-jukebox-window-bench";
    std::filesystem::create_directories(settings);
    gui::Application app({SettingsPlace(settings, settings), [] {
                              std::vector<std::unique_ptr<MidiBackend>> backends;
                              backends.push_back(
                                  std::make_unique<CaptureBackend>(std::make_shared<CaptureLog>()));
                              return std::make_unique<OutputCatalog>(std::move(backends));
                          }});
    gui::TJBox& window = app.JBox();
    std::vector<std::string> entries;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        entries.push_back("/home/someone/Music/Collection " + std::to_string(i % 97) + "/song " +
                          std::to_string(i) + ".mid");
    }
    for (auto _ : state) {
        window.jukebox().queue().replace(entries);
        window.queueChanged();
        window.show();
        window.ListBox1->repaint();
        benchmark::DoNotOptimize(window.ListBox1->model()->rowCount());
        state.PauseTiming();
        window.hide();
        window.jukebox().queue().replace({});
        window.queueChanged();
        state.ResumeTiming();
    }
    app.Mainform().close();
    std::filesystem::remove_all(settings);
}
BENCHMARK(BM_ShowQueue)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// The title of the large song, as the list's reading thread reads it: header and first track only.
void BM_ReadSongTitle(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "qz-jukebox-window-bench-title.mid";
    const bench::SongBytes song = bench::largeSong();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()),
               static_cast<std::streamsize>(song.size()));
    for (auto _ : state) benchmark::DoNotOptimize(readSongTitle(path.string()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadSongTitle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qz::gui::setMessageRecorder([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
