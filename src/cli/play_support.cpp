// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/play_support.h"

#include <charconv>
#include <chrono>

#include "cli/cli_options.h"
#include "playback/midi_output.h"
#include "playback/output_catalog.h"
#include "playback/synth_output.h"

namespace qz::cli {

// The device starts over the machine's output catalog with the default synthesizer settings; which
// output it uses is chosen later, by openOutput.
PlayerSetup::PlayerSetup() : device(makeSystemOutputCatalog(defaultSynthConfig())) {}

bool PlayerSetup::openOutput(int deviceId, std::ostream& out) {
    // The open is tried once; on failure the line is worded by deviceErrorText and the caller only
    // learns true or false, leaving the exit status to it.
    if (const DeviceResult opened = device.OpenDevice(deviceId); !opened.ok()) {
        out << "error " << deviceErrorText(opened, deviceId) << '\n';
        return false;
    }
    return true;
}

namespace {

/// A time in seconds: a decimal number from 0 up to a day.
double seconds(const std::string& text, const std::string& what) {
    double v = 0;
    // from_chars must consume the whole text, so "1.5s", " 2" or "+3" fail; the negated range test
    // also turns away "nan", since every comparison with NaN is false.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(v >= 0 && v <= 86400))
        throw UsageError{what + ": expected seconds, a number from 0 to 86400"};
    return v;
}

}  // namespace

PlayOptions playOptions(const Args& args) {
    if (args.value("--spring") && args.flag("--battery"))
        throw UsageError{"--spring and --battery exclude each other"};
    PlayOptions options;
    options.arrangement = arrangementOptions(sizeOption(args), args);
    addPerformanceOptions(options.arrangement, args);
    // Without --spring the position is 2; the limits are 0 and 4.
    options.springPosition = args.integer("--spring", 2, 0, 4);
    options.plutoniumBattery = args.flag("--battery");
    options.vigor = args.flag("--vigor");
    if (const auto from = args.value("--from"))
        options.fromSeconds = seconds(*from, "--from");
    if (const auto loop = args.value("--loop")) {
        if (args.flag("--once"))
            throw UsageError{"--loop repeats a passage of a song that repeats: not with --once"};
        // The search starts at index 1, past a leading sign: "12.5-30" splits at index 4 into 12.5
        // and 30, "5" has no dash, and "5-" leaves an empty B that seconds rejects.
        const std::size_t dash = loop->find('-', 1);
        const UsageError wrong{"--loop: expected A-B, seconds from A to a later B"};
        if (dash == std::string::npos)
            throw wrong;
        const double a = seconds(loop->substr(0, dash), "--loop");
        const double b = seconds(loop->substr(dash + 1), "--loop");
        // Equal ends such as "10-10" are refused, as well as a B before A.
        if (!(b > a))
            throw wrong;
        options.loopSeconds.emplace(a, b);
    }
    return options;
}

std::string deviceErrorText(const DeviceResult& failed, int deviceId) {
    const std::string id = std::to_string(deviceId);
    switch (failed.code) {
        case kMidiBadDeviceId:
            return "There is no MIDI output " + id +
                   ". qazmir-cli devices lists the outputs and their numbers.";
        case kMidiNoAudioOutput:
            return "The built-in synthesizer found no audio output. Start the desktop's sound "
                   "server (PulseAudio or PipeWire) or JACK and play again, or play through a MIDI "
                   "port with --device (qazmir-cli devices lists them).";
        case kMidiPortFailed:
            return "The MIDI output " + id +
                   " could not be opened. It may have gone away; qazmir-cli devices lists the "
                   "outputs as they are now.";
        default:
            return failed.text;
    }
}

void printMessages(QueuedMessages& messages, std::ostream& out) {
    // take empties the queue under its lock, so the stream is written without holding the mutex
    // and messages raised meanwhile wait for the next call.
    for (const std::string& text : messages.take()) out << "message " << text << '\n';
}

void watchForInterrupt(EventLoop& loop, const InterruptSignals& signals, QueuedMessages& messages,
                       std::ostream& out, std::function<void()> stop) {
    constexpr auto kInterruptCheck = std::chrono::milliseconds(50);
    // Each check posts the next one, copying stop into it; once a signal is seen nothing more is
    // posted and the chain ends. The loop, signals, messages and stream are held by reference, so
    // they must outlive every pending check.
    loop.postAfter(kInterruptCheck, [&loop, &signals, &messages, &out, stop = std::move(stop)] {
        printMessages(messages, out);
        if (signals.received() != 0) {
            stop();
            return;
        }
        watchForInterrupt(loop, signals, messages, out, stop);
    });
}

}  // namespace qz::cli
