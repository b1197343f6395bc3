#include "cli/play_support.h"

#include <chrono>

#include "cli/cli_options.h"
#include "playback/midi_output.h"
#include "playback/output_catalog.h"
#include "playback/synth_output.h"

namespace qz::cli {

PlayerSetup::PlayerSetup() : device(makeSystemOutputCatalog(defaultSynthConfig())) {}

bool PlayerSetup::openOutput(int deviceId, std::ostream& out) {
    if (const DeviceResult opened = device.OpenDevice(deviceId); !opened.ok()) {
        out << "error " << deviceErrorText(opened, deviceId) << '\n';
        return false;
    }
    return true;
}

PlayOptions playOptions(const Args& args) {
    if (args.value("--spring") && args.flag("--battery"))
        throw UsageError{"--spring and --battery exclude each other"};
    PlayOptions options;
    options.arrangement = arrangementOptions(sizeOption(args), args);
    addPerformanceOptions(options.arrangement, args);
    options.springPosition = args.integer("--spring", 2, 0, 4);
    options.plutoniumBattery = args.flag("--battery");
    options.vigor = args.flag("--vigor");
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
    for (const std::string& text : messages.take()) out << "message " << text << '\n';
}

void watchForInterrupt(EventLoop& loop, const InterruptSignals& signals, QueuedMessages& messages,
                       std::ostream& out, std::function<void()> stop) {
    constexpr auto kInterruptCheck = std::chrono::milliseconds(50);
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
