// SPDX-License-Identifier: GPL-3.0-or-later
// What a user of the desktop player waits for: the time from the start of the process to the main
// window on the screen, to the output's opening and to the first note of a song given on the
// command line, and the longest time the window thread is held up while Play sets a song up and
// starts it. A blank Qt window's time to the screen is the floor the player's window is held to.
//
// Each iteration starts this program afresh as a child (so every figure is a cold start of a
// process), which runs the real player's start-up in-process with the built-in synthesizer. The
// synthesizer needs an audio server: run under scripts/test-servers' PulseAudio (PULSE_SERVER), or
// pass --qz-capture to send to the capturing output instead (then the SoundFont's load is left
// out). Needs an X server or QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gui/application.h"
#include "gui/device_window.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "gui/single_instance.h"
#include "playback/capture_output.h"
#include "playback/synth_output.h"

namespace qz {
namespace {

using Clock = std::chrono::steady_clock;
const char* const kSong = QZ_CORPUS_DIR "/mma-twinkle.mid";

/// Milliseconds since this process was started by the kernel, at the resolution of the clock ticks.
double millisecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // Field 22, starttime, counted after the command name's closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    const double startedSeconds = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
            startedSeconds) *
           1000;
}

/// Passes everything on to another output and notes when the first note-on went through.
class FirstNoteOutput final : public MidiOutput {
  public:
    FirstNoteOutput(std::unique_ptr<MidiOutput> inner, std::atomic<double>& firstNote)
        : inner_(std::move(inner)), firstNote_(firstNote) {}
    int sendShort(std::uint32_t message) override {
        const int result = inner_->sendShort(message);
        if ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0 && firstNote_.load() < 0) {
            firstNote_ = millisecondsSinceProcessStart();
        }
        return result;
    }
    int sendLong(std::span<const std::uint8_t> bytes) override { return inner_->sendLong(bytes); }
    void setVolume(int percent) override { inner_->setVolume(percent); }

  private:
    std::unique_ptr<MidiOutput> inner_;
    std::atomic<double>& firstNote_;
};

class FirstNoteBackend final : public MidiBackend {
  public:
    FirstNoteBackend(std::unique_ptr<MidiBackend> inner, std::atomic<double>& firstNote)
        : inner_(std::move(inner)), firstNote_(firstNote) {}
    std::vector<MidiPortInfo> ports() override { return inner_->ports(); }
    OpenResult open(int port) override {
        OpenResult opened = inner_->open(port);
        if (opened.output)
            opened.output = std::make_unique<FirstNoteOutput>(std::move(opened.output), firstNote_);
        return opened;
    }

  private:
    std::unique_ptr<MidiBackend> inner_;
    std::atomic<double>& firstNote_;
};

/// The child: starts the player as `qazmir FILE` does, then plays the song again, and prints
/// "<shown> <first note> <longest stall of the second Play>" in milliseconds.
int runChild(bool capture) {
    int argc = 1;
    char name[] = "startup_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    gui::setMessageRecorder(
        [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
    const auto settings =
        std::filesystem::temp_directory_path() / ("qz-startup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);

    // As qazmir's own start: first ask the bus for a running instance, then offer this one.
    const auto busStart = Clock::now();
    gui::handOverToRunningInstance({});
    double busMilliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - busStart).count();

    std::atomic<double> firstNote{-1};
    gui::Application player(
        {SettingsPlace(settings, settings), [&] {
             std::vector<std::unique_ptr<MidiBackend>> backends;
             std::unique_ptr<MidiBackend> inner;
             if (capture) {
                 inner = std::make_unique<CaptureBackend>(std::make_shared<CaptureLog>());
             } else {
                 inner = std::make_unique<SynthBackend>(defaultSynthConfig());
             }
             backends.push_back(std::make_unique<FirstNoteBackend>(std::move(inner), firstNote));
             return std::make_unique<OutputCatalog>(std::move(backends));
         }});

    // The window thread's pulse: a timer that asks to run every millisecond. Once the song given at
    // start has sounded for a moment, it is stopped and Play is pressed again; the longest gap
    // between two runs of the pulse from then on is the longest stall of a Play.
    double shown = -1;
    double outputOpened = -1;
    QObject::connect(&player.DeviceWindow(), &gui::TMidiDevice::rememberedDeviceOpened,
                     [&] { outputOpened = millisecondsSinceProcessStart(); });
    double startFirstNote = -1;
    double longestStall = 0;
    bool ending = false;
    Clock::time_point lastPulse = Clock::now();
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(1);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestStall = std::max(longestStall,
                                std::chrono::duration<double, std::milli>(now - lastPulse).count());
        lastPulse = now;
        const QWindow* window = player.Mainform().windowHandle();
        if (shown < 0 && window != nullptr && window->isExposed())
            shown = millisecondsSinceProcessStart();
        if (startFirstNote < 0 && firstNote.load() >= 0) {
            startFirstNote = firstNote.load();
            QTimer::singleShot(500, [&] {
                player.Mainform().StopClick();
                firstNote = -1;
                longestStall = 0;
                lastPulse = Clock::now();
                player.Mainform().PlayClick(false);
            });
        } else if (startFirstNote >= 0 && !ending && firstNote.load() >= 0) {
            // Half a second of the song playing belongs to the Play too.
            ending = true;
            QTimer::singleShot(500, [] { QApplication::quit(); });
        }
    });
    const auto offerStart = Clock::now();
    gui::offerOnSessionBus(player);
    busMilliseconds += std::chrono::duration<double, std::milli>(Clock::now() - offerStart).count();
    player.start({QString::fromLatin1(kSong)});
    pulse.start();
    QTimer::singleShot(20000, [] { QApplication::quit(); });
    QApplication::exec();
    player.Mainform().close();
    std::filesystem::remove_all(settings);
    std::printf("%.1f %.1f %.1f %.2f %.1f\n", shown, startFirstNote, longestStall, busMilliseconds,
                outputOpened);
    return ending ? 0 : 1;
}

/// The child of the floor: a blank window of the same size as the box, and the time until it is on
/// the screen.
int runBlankChild() {
    int argc = 1;
    char name[] = "startup_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(gui::TMainform::kWidth, gui::TMainform::kHeight);
    double shown = -1;
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(1);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        if (window.windowHandle() != nullptr && window.windowHandle()->isExposed()) {
            shown = millisecondsSinceProcessStart();
            QApplication::quit();
        }
    });
    window.show();
    pulse.start();
    QTimer::singleShot(20000, [] { QApplication::quit(); });
    QApplication::exec();
    std::printf("%.1f\n", shown);
    return shown >= 0 ? 0 : 1;
}

std::string self;
bool useCapture = false;

void BM_ColdStart(benchmark::State& state) {
    double shownTotal = 0;
    double firstNoteTotal = 0;
    double worstStall = 0;
    double busTotal = 0;
    double openedTotal = 0;
    for (auto _ : state) {
        const std::string command = self + " --qz-child" + (useCapture ? " --qz-capture" : "");
        FILE* child = popen(command.c_str(), "r");
        double shown = 0;
        double firstNote = 0;
        double stall = 0;
        double bus = 0;
        double opened = 0;
        const int read =
            std::fscanf(child, "%lf %lf %lf %lf %lf", &shown, &firstNote, &stall, &bus, &opened);
        if (pclose(child) != 0 || read != 5) {
            state.SkipWithError("the player did not play (no audio server? try --qz-capture)");
            return;
        }
        state.SetIterationTime(firstNote / 1000);
        shownTotal += shown;
        firstNoteTotal += firstNote;
        worstStall = std::max(worstStall, stall);
        busTotal += bus;
        openedTotal += opened;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["shown_ms"] = shownTotal / n;
    state.counters["first_note_ms"] = firstNoteTotal / n;
    state.counters["longest_stall_ms"] = worstStall;
    state.counters["session_bus_ms"] = busTotal / n;
    state.counters["output_open_ms"] = openedTotal / n;
}
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BlankWindow(benchmark::State& state) {
    double shownTotal = 0;
    for (auto _ : state) {
        FILE* child = popen((self + " --qz-blank").c_str(), "r");
        double shown = 0;
        const int read = std::fscanf(child, "%lf", &shown);
        if (pclose(child) != 0 || read != 1) {
            state.SkipWithError("the blank window never showed (no X server?)");
            return;
        }
        state.SetIterationTime(shown / 1000);
        shownTotal += shown;
    }
    state.counters["shown_ms"] = shownTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BlankWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qz

int main(int argc, char** argv) {
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--qz-child") == 0)
            child = true;
        if (std::strcmp(argv[i], "--qz-capture") == 0)
            qz::useCapture = true;
        if (std::strcmp(argv[i], "--qz-blank") == 0)
            return qz::runBlankChild();
    }
    if (child)
        return qz::runChild(qz::useCapture);
    qz::self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--qz-capture") != 0)
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
