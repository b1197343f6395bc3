// SPDX-License-Identifier: GPL-3.0-or-later
// A probe loaded ahead of FluidSynth (LD_PRELOAD) that prints, once, how many milliseconds after
// the program started it first asked the synthesizer to sound a note: the built-in synthesizer's
// time to the first note, including loading its SoundFont.
//
//   LD_PRELOAD=build/bench/bench/libfirst_note_probe.so qazmir-cli render song.mid -o out.wav

#include <dlfcn.h>
#include <fluidsynth.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Set before main runs, as soon as the program's libraries are loaded.
const Clock::time_point started = Clock::now();
std::atomic_flag reported = ATOMIC_FLAG_INIT;

using NoteOn = int (*)(fluid_synth_t*, int, int, int);

}  // namespace

extern "C" int fluid_synth_noteon(fluid_synth_t* synth, int channel, int key, int velocity) {
    static const auto real = reinterpret_cast<NoteOn>(dlsym(RTLD_NEXT, "fluid_synth_noteon"));
    if (velocity > 0 && !reported.test_and_set()) {
        const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started);
        std::fprintf(stderr, "first note after %.1f ms\n", elapsed.count());
    }
    return real(synth, channel, key, velocity);
}
