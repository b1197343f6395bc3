// SPDX-License-Identifier: GPL-3.0-or-later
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
/// Note-ons come from the timer thread, the other messages from it or the window thread. The
/// stream belongs to a thread of the output's own, which starts and stops it: a sound server that
/// answers slowly (a busy machine, a starved server) then holds up neither the timer thread nor
/// the notes that follow. The threads meet only under `mutex_`, which no slow call holds;
/// FluidSynth's own calls are safe from any thread.
class SynthOutput final : public MidiOutput {
  public:
    SynthOutput(FluidSettings settings, FluidSynth synth, std::chrono::milliseconds idleDelay)
        : settings_(std::move(settings)),
          synth_(std::move(synth)),
          idleDelay_(std::max(idleDelay, std::chrono::milliseconds{2})) {}

    /// Starts the stream through the first of the drivers that starts, and the thread that keeps
    /// it from then on; false when no driver starts.
    bool startAudio(const SynthConfig& config) {
        if (!config.pulseServer.empty()) {
            fluid_settings_setstr(settings_.get(), "audio.pulseaudio.server",
                                  config.pulseServer.c_str());
        }
        for (const auto& name : config.audioDrivers) {
            if (name == "jack" && !jackServerRunning())
                continue;
            if (fluid_settings_setstr(settings_.get(), "audio.driver", name.c_str()) != FLUID_OK)
                continue;
            FluidDriver driver{new_fluid_audio_driver(settings_.get(), synth_.get())};
            if (driver) {
                streaming_ = true;
                keeper_ =
                    std::jthread([this, started = std::move(driver)](std::stop_token stop) mutable {
                        keepStream(stop, std::move(started));
                    });
                return true;
            }
        }
        return false;
    }

    int sendShort(std::uint32_t message) override {
        // Played before the stream starts, a note is in the first sound the stream takes.
        playShortMessage(synth_.get(), message);
        // Nothing but a note-on makes a voice sound, so nothing else needs the stream.
        if (isSoundingNoteOn(message)) {
            const std::lock_guard lock(mutex_);
            silentSince_.reset();
            if (!streaming_) {
                streamWanted_ = true;
                wake_.notify_all();
            }
        }
        return kMidiOk;
    }

    int sendLong(std::span<const std::uint8_t> bytes) override {
        // The synth applies the message before the call returns, so it is taken at once.
        playSysex(synth_.get(), bytes);
        return kMidiOk;
    }

    void setVolume(int percent) override {
        // A cubic curve, as the desktop's own volume controls use, spreads the loudness evenly
        // along the control: half way is some 18 dB down rather than 6.
        const float share = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0F;
        fluid_synth_set_gain(synth_.get(), kFullGain * share * share * share);
    }

  private:
    /// Runs on the keeper thread, which alone starts and stops the stream: looks at the synth
    /// twice per idle delay while the stream runs, closes it once the synth has been silent for
    /// the whole delay, and opens it again when a note-on asks.
    void keepStream(const std::stop_token& stop, FluidDriver driver) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            if (!driver) {
                if (!wake_.wait(lock, stop, [this] { return streamWanted_; }))
                    break;
                streamWanted_ = false;
                streaming_ = true;
                lock.unlock();
                driver.reset(new_fluid_audio_driver(settings_.get(), synth_.get()));
                if (!driver) {
                    // Voices that no stream renders would never end, and would all sound at once
                    // when a stream starts; the next note-on tries again.
                    fluid_synth_all_sounds_off(synth_.get(), -1);
                }
                lock.lock();
                streaming_ = driver != nullptr;
                continue;
            }
            wake_.wait_for(lock, stop, idleDelay_ / 2, [] { return false; });
            if (stop.stop_requested() || !silentLongEnough(Clock::now()))
                continue;
            streaming_ = false;
            silentSince_.reset();
            lock.unlock();
            driver.reset();  // a note-on meanwhile asks for the next stream
            lock.lock();
        }
        lock.unlock();
        driver.reset();
    }

    /// `mutex_` held. A voice sounds only after a note-on, which clears `silentSince_`; so no
    /// voice now and none at the earlier look means none in between.
    bool silentLongEnough(Clock::time_point now) {
        if (fluid_synth_get_active_voice_count(synth_.get()) > 0) {
            silentSince_.reset();
            return false;
        }
        if (!silentSince_)
            silentSince_ = now;
        return now - *silentSince_ >= idleDelay_;
    }

    // In creation order, so that the synth goes before its settings; the keeper, last, stops the
    // stream and is joined first.
    FluidSettings settings_;
    FluidSynth synth_;
    const std::chrono::milliseconds idleDelay_;
    std::mutex mutex_;  // guards the fields below
    std::condition_variable_any wake_;
    // The keeper has a stream, or is starting one.
    bool streaming_ = false;
    // A note-on came while there was none.
    bool streamWanted_ = false;
    // When the synth was found without voices, with no note-on since.
    std::optional<Clock::time_point> silentSince_;
    std::jthread keeper_;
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
