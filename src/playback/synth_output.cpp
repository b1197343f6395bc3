#include "playback/synth_output.h"

#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "playback/alsa_messages.h"
#include "playback/jack_server.h"
#include "playback/synth_engine.h"

namespace qz {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kSynthName = "Built-in synthesizer (FluidSynth)";

// FluidSynth's own default loudness, which 100 % keeps.
constexpr float kFullGain = 0.2F;

bool isSoundingNoteOn(std::uint32_t message) {
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
}

/// The audio buffer that decides what a running stream costs. FluidSynth's default period of 64
/// frames wakes its audio thread and the sound server some 690 times a second; 512 frames
/// (11.6 ms at 44.1 kHz) cost a fraction of that, keep every note within a period of its time and
/// ride out a busy machine without gaps. Two periods keep ALSA's buffer at the default's 23 ms.
void setAudioBuffer(fluid_settings_t* settings) {
    fluid_settings_setint(settings, "audio.period-size", 512);
    fluid_settings_setint(settings, "audio.periods", 2);
}

/// FluidSynth's PulseAudio driver names its stream's role by setting an environment variable at
/// every start, on whichever thread starts it; but setenv is not safe while other threads read the
/// environment, and streams start on the opening thread and the timer thread. So the role is set
/// once, where the backend is made, and FluidSynth is told to leave it (an empty role); libpulse
/// reads it from the environment for every stream. A role the user has set stays.
void nameStreamRole() {
    static std::once_flag once;
    std::call_once(once, [] { setenv("PULSE_PROP_media.role", "music", 0); });
}

/// The built-in synthesizer with an audio stream that is closed while the synth is silent.
///
/// Note-ons come from the timer thread, the other messages from it or the window thread, and a
/// watcher thread of the output's own closes the stream; `mutex_` orders the three wherever the
/// stream is concerned. FluidSynth's own calls are safe from any thread.
class SynthOutput final : public MidiOutput {
  public:
    SynthOutput(FluidSettings settings, FluidSynth synth, std::chrono::milliseconds idleDelay)
        : settings_(std::move(settings)),
          synth_(std::move(synth)),
          idleDelay_(std::max(idleDelay, std::chrono::milliseconds{1})),
          watcher_([this](std::stop_token stop) { watchForSilence(stop); }) {}

    /// Starts the stream through the first of the drivers that starts; false when none does.
    bool startAudio(const SynthConfig& config) {
        const std::lock_guard lock(mutex_);
        if (!config.pulseServer.empty()) {
            fluid_settings_setstr(settings_.get(), "audio.pulseaudio.server",
                                  config.pulseServer.c_str());
        }
        for (const auto& name : config.audioDrivers) {
            if (name == "jack" && !jackServerRunning())
                continue;
            if (fluid_settings_setstr(settings_.get(), "audio.driver", name.c_str()) != FLUID_OK)
                continue;
            if (resumeAudio())
                return true;
        }
        return false;
    }

    int sendShort(std::uint32_t message) override {
        if (!isSoundingNoteOn(message)) {
            // Nothing else makes a voice sound, so the stream can stay as it is.
            playShortMessage(synth_.get(), message);
            return kMidiOk;
        }
        const std::lock_guard lock(mutex_);
        silentSince_.reset();
        // Played before the stream starts, the note is in the first sound the stream takes.
        playShortMessage(synth_.get(), message);
        if (driver_ || resumeAudio())
            return kMidiOk;
        // Without a stream the note must not stay: a voice that nothing renders never ends, and
        // all of them would sound at once when a stream starts. The suspended synth had no other.
        fluid_synth_all_sounds_off(synth_.get(), static_cast<int>(message & 0x0F));
        return kMidiNoAudioOutput;
    }

    int sendLong(std::span<const std::uint8_t> bytes) override {
        // The synth applies the message before the call returns, so it is taken at once.
        playSysex(synth_.get(), bytes);
        return kMidiOk;
    }

    void setVolume(int percent) override {
        // Loudness is heard about as the cube root of the amplitude: a cubic curve lets the
        // control's middle sound like half as loud, as desktop volume controls do.
        const float share = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0F;
        fluid_synth_set_gain(synth_.get(), kFullGain * share * share * share);
    }

  private:
    /// Runs on the watcher thread: looks at the synth twice per idle delay while the stream runs,
    /// and closes the stream once it has been silent for the whole delay.
    void watchForSilence(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            if (!driver_) {
                streamChanged_.wait(lock, stop, [this] { return driver_ != nullptr; });
                continue;
            }
            if (streamChanged_.wait_for(lock, stop, idleDelay_ / 2, [this] { return !driver_; }))
                continue;
            if (!stop.stop_requested())
                checkSilence(Clock::now());
        }
    }

    /// `mutex_` held. A voice sounds only after a note-on, which clears `silentSince_`; so no
    /// voice now and none at the earlier look means none in between.
    void checkSilence(Clock::time_point now) {
        if (fluid_synth_get_active_voice_count(synth_.get()) > 0) {
            silentSince_.reset();
        } else if (!silentSince_) {
            silentSince_ = now;
        } else if (now - *silentSince_ >= idleDelay_) {
            driver_.reset();
            silentSince_.reset();
        }
    }

    /// `mutex_` held.
    bool resumeAudio() {
        driver_.reset(new_fluid_audio_driver(settings_.get(), synth_.get()));
        if (!driver_)
            return false;
        streamChanged_.notify_all();
        return true;
    }

    // In creation order, so that the driver stops before the synth it pulls audio from, and the
    // settings go last; the watcher, last of all, is stopped and joined first.
    FluidSettings settings_;
    FluidSynth synth_;
    const std::chrono::milliseconds idleDelay_;
    std::mutex mutex_;  // guards the stream and the silence below
    std::condition_variable_any streamChanged_;
    FluidDriver driver_;
    std::optional<Clock::time_point> silentSince_;  // found without voices then, no note-on since
    std::jthread watcher_;
};

}  // namespace

SynthConfig defaultSynthConfig() {
    SynthConfig config;
    config.soundFonts = standardSoundFonts();
    return config;
}

SynthBackend::SynthBackend(SynthConfig config) : config_(std::move(config)) {
    nameStreamRole();
}

std::vector<MidiPortInfo> SynthBackend::ports() {
    return {{kSynthName, kTechSynth}};
}

OpenResult SynthBackend::open(int port) {
    if (port != 0)
        return {kMidiBadDeviceId, nullptr};
    silenceFluidSynthLog();
    silenceAlsaLibraryMessages();  // FluidSynth's ALSA audio driver is among those tried
    const std::string soundFont = findSoundFont(config_.soundFonts);
    if (soundFont.empty())
        return {kMidiNoSoundFont, nullptr};
    FluidSettings settings{new_fluid_settings()};
    if (!settings)
        return {kMidiSynthFailed, nullptr};
    setAudioBuffer(settings.get());
    fluid_settings_setstr(settings.get(), "audio.pulseaudio.media-role", "");
    FluidSynth synth = makeSynth(settings.get(), soundFont);
    if (!synth)
        return {kMidiSynthFailed, nullptr};
    auto output =
        std::make_unique<SynthOutput>(std::move(settings), std::move(synth), config_.idleDelay);
    if (!output->startAudio(config_))
        return {kMidiNoAudioOutput, nullptr};
    return {kMidiOk, std::move(output)};
}

}  // namespace qz
