#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Synthesises the four sound effects of the main window as mono 16-bit WAV files.

  soundOpen.wav    0.58 s, 11025 Hz  the lid opens: a soft wooden creak, the catch, a faint ring of the comb
  soundHammer.wav  2.21 s, 11025 Hz  the box maker at work: light hammer taps on wood
  soundSAW.wav     2.17 s, 44100 Hz  a few strokes of a small saw
  soundWIND.wav    1.11 s, 44100 Hz  the ratchet of the winding key, three twists, slowing

Python standard library only; every random choice comes from a seeded generator, so the files come out
the same byte for byte on every run. Run from anywhere: python3 resources/sounds/make_sounds.py
"""

import math
import os
import random
import struct
import wave

PEAK = 0.5  # -6 dBFS: effects sit under the music, never on top of it


# Name: (sample rate, frames). The lengths are fixed by the window's design; 0.58 s at 11025 Hz is
# 6394.5 frames, taken as 6395.
FORMATS = {
    "soundOpen": (11025, 6395),
    "soundHammer": (11025, 24365),
    "soundSAW": (44100, 95697),
    "soundWIND": (44100, 48951),
}


class Biquad:
    """A second-order filter after Robert Bristow-Johnson's audio EQ cookbook."""

    def __init__(self, kind, freq, q, rate):
        w = 2 * math.pi * freq / rate
        alpha = math.sin(w) / (2 * q)
        cos = math.cos(w)
        if kind == "lowpass":
            b = [(1 - cos) / 2, 1 - cos, (1 - cos) / 2]
        elif kind == "highpass":
            b = [(1 + cos) / 2, -(1 + cos), (1 + cos) / 2]
        elif kind == "bandpass":  # 0 dB at the centre
            b = [alpha, 0.0, -alpha]
        else:
            raise ValueError(kind)
        a0 = 1 + alpha
        self.b = [v / a0 for v in b]
        self.a = [-2 * cos / a0, (1 - alpha) / a0]

    def run(self, samples):
        b0, b1, b2 = self.b
        a1, a2 = self.a
        x1 = x2 = y1 = y2 = 0.0
        out = []
        for x in samples:
            y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, x, y1, y
            out.append(y)
        return out


def filtered(samples, rate, *stages):
    for kind, freq, q in stages:
        samples = Biquad(kind, freq, q, rate).run(samples)
    return samples


def ring(buf, rate, start, modes, gain=1.0):
    """Adds struck modes (frequency Hz, decay time s, amplitude) from start (s) on, each a damped sine.

    Every mode starts at zero phase, so the strike has no step; it is cut where it has died away.
    """
    first = round(start * rate)
    for freq, tau, amp in modes:
        length = min(len(buf) - first, int(tau * 7 * rate))
        step = 2 * math.pi * freq / rate
        decay = math.exp(-1 / (tau * rate))
        level = amp * gain
        for i in range(max(length, 0)):
            buf[first + i] += level * math.sin(step * i)
            level *= decay


def burst(buf, rate, start, seconds, gain, rng):
    """Adds a short burst of noise with a quick rise and an exponential fall: the contact of a strike."""
    first = round(start * rate)
    n = max(2, round(seconds * rate))
    for i in range(n):
        if first + i >= len(buf):
            break
        env = min(1.0, i / (0.15 * n)) * math.exp(-4 * i / n)
        buf[first + i] += gain * env * rng.uniform(-1, 1)


def finish(samples, rate, fade_in=0.004, fade_out=0.03):
    """Removes any offset, sets the peak to PEAK and fades both ends to silence, so nothing clicks."""
    mean = sum(samples) / len(samples)
    samples = [s - mean for s in samples]
    top = max(abs(s) for s in samples) or 1.0
    samples = [s * PEAK / top for s in samples]
    n_in, n_out = round(fade_in * rate), round(fade_out * rate)
    for i in range(n_in):
        samples[i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_in)
    for i in range(n_out):
        samples[-1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_out)
    return samples


def write(path, samples, rate):
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def sound_open(rng):
    """The lid swings up on a dry hinge (stick-slip creak), its catch clicks, and the comb rings faintly."""
    rate, frames = FORMATS["soundOpen"]
    buf = [0.0] * frames
    # Creak: the hinge sticks and slips; every slip knocks the lid's wood, at a wavering rate.
    t, end = 0.03, 0.36
    while t < end:
        x = (t - 0.03) / (end - 0.03)
        swell = math.sin(math.pi * x) ** 1.5
        ring(buf, rate, t, [(430 + rng.uniform(-15, 15), 0.010, 0.5), (810, 0.007, 0.35),
                            (1390, 0.004, 0.2)], gain=0.35 * swell * rng.uniform(0.7, 1.0))
        pitch = 95 + 60 * math.sin(math.pi * x * 1.2) + rng.uniform(-8, 8)
        t += 1 / pitch
    # The catch: a small brass click and the knock of the lid coming to rest.
    burst(buf, rate, 0.40, 0.0025, 0.5, rng)
    ring(buf, rate, 0.40, [(2150, 0.004, 0.5), (3380, 0.003, 0.3), (190, 0.03, 0.7), (520, 0.015, 0.4)])
    # The jolt sets two teeth of the comb ringing, a fifth apart, far away.
    ring(buf, rate, 0.405, [(1318.5, 0.22, 0.11), (1975.5, 0.15, 0.06), (2637, 0.08, 0.03)])
    buf = filtered(buf, rate, ("highpass", 60, 0.7), ("lowpass", 4200, 0.7))
    return finish(buf, rate, fade_out=0.05), rate


def sound_hammer(rng):
    """A light hammer tapping a panel home: two groups of taps, each with a small bounce."""
    rate, frames = FORMATS["soundHammer"]
    buf = [0.0] * frames
    taps = [(0.08, 0.7), (0.40, 0.75), (0.70, 0.9), (1.22, 0.55), (1.45, 0.7), (1.68, 0.8), (1.92, 1.0)]
    for start, force in taps:
        shift = rng.uniform(0.94, 1.06)  # where the hammer lands changes the wood's pitch a little
        wood = [(240 * shift, 0.03, 0.45), (640 * shift, 0.02, 0.7), (1180 * shift, 0.012, 0.5),
                (2300 * shift, 0.005, 0.3)]
        burst(buf, rate, start, 0.002, 0.35 * force, rng)
        ring(buf, rate, start, wood, gain=force)
        ring(buf, rate, start, [(3150, 0.006, 0.08)], gain=force)  # the steel head
        ring(buf, rate, start + rng.uniform(0.025, 0.035), wood, gain=0.18 * force)  # the bounce
    buf = filtered(buf, rate, ("highpass", 70, 0.7), ("lowpass", 4000, 0.7))
    return finish(buf, rate), rate


def sound_saw(rng):
    """A small fine saw: a push and a pull, twice, the teeth rasping faster as the stroke speeds up."""
    rate, frames = FORMATS["soundSAW"]
    raw = [0.0] * frames
    body = [0.0] * frames
    strokes = [(0.05, 0.46, 1.0), (0.56, 0.40, 0.55), (1.02, 0.48, 1.0), (1.56, 0.42, 0.6)]
    for start, length, force in strokes:
        first = round(start * rate)
        n = round(length * rate)
        phase = 0.0
        teeth_rate = rng.uniform(170, 200)  # teeth per second at full speed
        for i in range(n):
            x = i / n
            speed = math.sin(math.pi * x) ** 0.8
            phase += teeth_rate * (0.35 + 0.65 * speed) / rate
            tooth = math.exp(-7 * (phase % 1.0))  # each tooth catches, then slides
            noise = rng.uniform(-1, 1)
            raw[first + i] += force * speed * (0.35 + 0.65 * tooth) * noise
            body[first + i] += force * speed * tooth * noise
    rasp = filtered(raw, rate, ("bandpass", 2200, 0.8), ("lowpass", 4200, 0.7), ("lowpass", 7000, 0.7))
    wood = filtered(body, rate, ("bandpass", 620, 1.8))
    buf = [r + 1.3 * w for r, w in zip(rasp, wood)]
    buf = filtered(buf, rate, ("highpass", 120, 0.7))
    return finish(buf, rate, fade_out=0.04), rate


def sound_wind(rng):
    """A key winding the spring: the pawl drops into the ratchet click by click."""
    rate, frames = FORMATS["soundWIND"]
    buf = [0.0] * frames
    clicks = []
    t = 0.03
    # Three twists of the key; the spring stiffens, so each twist clicks a little slower.
    for count, first_gap, last_gap in ((7, 0.038, 0.046), (6, 0.048, 0.058), (4, 0.062, 0.078)):
        for k in range(count):
            clicks.append(t)
            t += first_gap + (last_gap - first_gap) * k / (count - 1)
        t += 0.07  # the hand lets go and takes a new grip
    for k, start in enumerate(clicks):
        force = rng.uniform(0.8, 1.0)
        lift = 1.0 if k % 2 else 1.04  # two pawls, not quite alike
        burst(buf, rate, start, 0.0004, 0.4 * force, rng)
        ring(buf, rate, start, [(2630 * lift, 0.006, 0.55), (4120 * lift, 0.004, 0.4), (6250 * lift, 0.0025, 0.25),
                                (940, 0.012, 0.35)], gain=force)
        ring(buf, rate, start, [(310, 0.02, 0.25)], gain=force)  # the case answering each click
    buf = filtered(buf, rate, ("highpass", 150, 0.7), ("lowpass", 8000, 0.7))
    return finish(buf, rate, fade_out=0.05), rate


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    makers = {"soundOpen": (sound_open, 1), "soundHammer": (sound_hammer, 2),
              "soundSAW": (sound_saw, 3), "soundWIND": (sound_wind, 4)}
    for name, (make, seed) in makers.items():
        samples, rate = make(random.Random(seed))
        write(os.path.join(here, name + ".wav"), samples, rate)


if __name__ == "__main__":
    main()
