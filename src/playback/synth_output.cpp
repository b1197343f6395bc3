// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/synth_output.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

// How often a running stream is looked at, at most: whether it still renders, whether it is idle.
constexpr std::chrono::milliseconds kLookInterval{500};
// A stream whose audio thread has rendered nothing for this long has lost its sound server
// (FluidSynth's thread ends at the first failed write, and tells no one).
constexpr std::chrono::milliseconds kStallLimit{2000};
// The least time between two tries to reach a sound server that is gone.
constexpr std::chrono::milliseconds kRetryInterval{1000};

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

/// The built-in synthesizer with an audio stream that is closed while the synth is silent, and
/// opened again when its sound server has gone away and come back (a desktop's server restarts).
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
            FluidDriver driver = startStream();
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

    void setHearingHook(OutputHearingHook hook) override {
        const std::lock_guard lock(mutex_);
        hearingHook_ = std::move(hook);
    }

    void setVolume(int percent) override {
        fluid_synth_set_gain(synth_.get(), kFullGain * loudnessShare(percent));
    }

  private:
    /// A stream through the audio driver chosen in the settings, rendering through `render`.
    FluidDriver startStream() {
        return FluidDriver{new_fluid_audio_driver2(settings_.get(), &SynthOutput::render, this)};
    }

    /// The stream's audio thread asks for the next `len` frames, into zeroed buffers. Rendered
    /// here rather than by FluidSynth's own driver so that the frames can be counted: a stream
    /// whose count stands still has lost its sound server.
    static int render(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
        auto* self = static_cast<SynthOutput*>(data);
        self->framesRendered_.fetch_add(static_cast<std::uint64_t>(len), std::memory_order_relaxed);
        if (nfx == 0 && nout >= 2) {
            // No buffers of their own for the effects: reverb and chorus go into the dry ones,
            // as FluidSynth's own rendering mixes them.
            float* mixed[4] = {out[0], out[1], out[0], out[1]};
            return fluid_synth_process(self->synth_.get(), len, 4, mixed, nout, out);
        }
        return fluid_synth_process(self->synth_.get(), len, nfx, fx, nout, out);
    }

    /// Runs on the keeper thread, which alone starts and stops the stream: looks at the synth
    /// while the stream runs, closes it once the synth has been silent for the whole idle delay
    /// or once it has stopped rendering (its sound server has gone), and opens it again when a
    /// note-on asks; while no server can be reached, a try each `kRetryInterval` at most.
    void keepStream(const std::stop_token& stop, FluidDriver driver) {
        std::unique_lock lock(mutex_);
        watchRendering(Clock::now());
        while (!stop.stop_requested()) {
            if (!driver) {
                if (!wake_.wait(lock, stop, [this] { return streamWanted_; }))
                    break;
                if (unheard_)
                    wake_.wait_until(lock, stop, retryAt_, [] { return false; });
                if (stop.stop_requested())
                    break;
                streamWanted_ = false;
                streaming_ = true;
                lock.unlock();
                driver = startStream();
                if (!driver) {
                    // Voices that no stream renders would never end, and would all sound at once
                    // when a stream starts; the next note-on tries again.
                    fluid_synth_all_sounds_off(synth_.get(), -1);
                }
                lock.lock();
                streaming_ = driver != nullptr;
                watchRendering(Clock::now());
                tellHearing(lock, driver != nullptr);
                continue;
            }
            const auto look = std::min(idleDelay_ / 2, std::chrono::milliseconds(kLookInterval));
            wake_.wait_for(lock, stop, look, [] { return false; });
            if (stop.stop_requested())
                continue;
            const Clock::time_point now = Clock::now();
            if (renderingStalled(now)) {
                // The sound server has gone: the stream is dropped and another asked for at once,
                // as the music may still be playing.
                streaming_ = false;
                streamWanted_ = true;
                lock.unlock();
                driver.reset();
                fluid_synth_all_sounds_off(synth_.get(), -1);
                lock.lock();
                continue;
            }
            if (!silentLongEnough(now))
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

    /// `mutex_` held. Starts watching the synth's rendering afresh, as of `now`.
    void watchRendering(Clock::time_point now) {
        renderedFrames_ = framesRendered_.load(std::memory_order_relaxed);
        renderedAt_ = now;
    }

    /// `mutex_` held. Whether the stream's audio thread has rendered nothing for `kStallLimit`.
    bool renderingStalled(Clock::time_point now) {
        const std::uint64_t frames = framesRendered_.load(std::memory_order_relaxed);
        if (frames != renderedFrames_) {
            renderedFrames_ = frames;
            renderedAt_ = now;
            return false;
        }
        return now - renderedAt_ >= kStallLimit;
    }

    /// `lock` held on `mutex_`. Tells the hook when the output has become unheard or heard again;
    /// each change once. The hook runs with the lock released.
    void tellHearing(std::unique_lock<std::mutex>& lock, bool streamStarted) {
        if (streamStarted == !unheard_)
            return;
        unheard_ = !streamStarted;
        if (unheard_)
            retryAt_ = Clock::now() + kRetryInterval;
        const OutputHearingHook hook = hearingHook_;
        if (!hook)
            return;
        lock.unlock();
        hook(unheard_ ? kMidiNoAudioOutput : kMidiOk);
        lock.lock();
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
    std::atomic<std::uint64_t> framesRendered_{0};  // by the streams so far, on their threads
    std::mutex mutex_;  // guards the fields below
    std::condition_variable_any wake_;
    // The keeper has a stream, or is starting one.
    bool streaming_ = false;
    // A note-on came while there was none.
    bool streamWanted_ = false;
    // When the synth was found without voices, with no note-on since.
    std::optional<Clock::time_point> silentSince_;
    // The synth's rendered frames at the last look, and when they last moved on.
    std::uint64_t renderedFrames_ = 0;
    Clock::time_point renderedAt_;
    // The last try to start a stream failed: the sound server is gone for now.
    bool unheard_ = false;
    Clock::time_point retryAt_;  // when the next try may be made, while unheard
    OutputHearingHook hearingHook_;
    std::jthread keeper_;
};

}  // namespace

float loudnessShare(int percent) {
    const float share = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0F;
    return share * share * share;
}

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
