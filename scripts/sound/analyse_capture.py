#!/usr/bin/env python3
"""Measures the arena's tone sweep in a capture of the game's sound output.

Usage: analyse_capture.py CAPTURE.raw [TIMING.log]

CAPTURE.raw: 32-bit float mono samples at 48 kHz, as SDL's disk audio driver writes them.
TIMING.log: the timing shim's log, for when each tone was asked for and each block rendered.
Prints the figures and exits with status 1 when the sweep is not as the tone service promises:
33 tones of 0.1 clock ticks (264 samples) back to back, 40 Hz to 1320 Hz in steps of 40 Hz,
a clean two-level square wave, the first tone heard within 15 ms of its request.
"""
import sys

import numpy as np

RATE = 48000
TONES = 33
TONE_SAMPLES = 264
TONE_SECONDS = 0.1 / 18.2
MOST_LATENCY = 0.015


def stretches(sounding):
    edges = np.diff(np.concatenate(([0], sounding.astype(np.int8), [0])))
    return list(zip(np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)))


def measure_tone(x, begin, wanted_hz):
    """Pitch and evenness of one tone's samples, from the runs between the wave's edges."""
    piece = x[begin:begin + TONE_SAMPLES]
    begins_on_edge = begin == 0 or x[begin - 1] != x[begin]
    changes = np.flatnonzero(piece[1:] != piece[:-1]) + 1
    runs = np.diff(np.concatenate(([0], changes, [len(piece)])))
    whole = runs[:-1]  # the last half period is cut short by the tone's end
    if len(whole):
        hz = RATE / (2 * whole.mean())
        good = abs(hz - wanted_hz) <= 0.01 * wanted_hz and whole.max() - whole.min() <= 1
    else:  # shorter than one half period: one level throughout
        hz = None
        good = RATE / (2 * wanted_hz) >= TONE_SAMPLES
    return hz, good and begins_on_edge


def main():
    x = np.fromfile(sys.argv[1], dtype=np.float32)
    failures = []
    sound = stretches(x != 0)
    levels = sorted(set(np.round(np.abs(x[x != 0]), 6).tolist()))
    print(f"capture: {len(x)} samples ({len(x) / RATE:.2f} s); stretches of sound: {len(sound)}; "
          f"levels: {levels}")
    if len(sound) != 1:
        failures.append(f"{len(sound)} stretches of sound, not one")
    if len(levels) != 1:
        failures.append("more than two levels")
    if not sound:
        print("no sound at all")
        return 1
    begin, end = sound[0]
    print(f"the sweep: samples {begin}..{end}, {end - begin} samples = {(end - begin) / RATE * 1000:.2f} ms"
          f" = {(end - begin) / TONE_SAMPLES:.3f} tones of {TONE_SAMPLES} samples")
    if end - begin != TONES * TONE_SAMPLES:
        failures.append(f"{end - begin} samples of sound, not {TONES} x {TONE_SAMPLES}")
    for k in range(min(TONES, (end - begin) // TONE_SAMPLES)):
        wanted = 40 * (k + 1)
        hz, good = measure_tone(x, begin + k * TONE_SAMPLES, wanted)
        shown = f"{hz:7.1f} Hz" if hz else "one level"
        print(f"  tone {k + 1:2d}: {wanted:4d} Hz asked, {shown}{'' if good else '   <-- wrong'}")
        if not good:
            failures.append(f"tone {k + 1} is not {wanted} Hz for {TONE_SAMPLES} samples")

    if len(sys.argv) > 2:
        log = [line.split() for line in open(sys.argv[2])]
        blocks = [(float(at), int(size) // 4) for kind, at, size in (l for l in log if l[0] == "block")]
        requests = [float(l[1]) for l in log if l[0] == "request"]
        # Blocks written while the device was still paused, before its first callback, come first.
        silent_lead = len(x) - sum(n for _, n in blocks)
        firsts = silent_lead + np.cumsum([0] + [n for _, n in blocks])

        def rendered_at(sample):
            i = int(np.searchsorted(firsts, sample, side="right")) - 1
            return blocks[i][0] + (sample - firsts[i]) / RATE

        latency = rendered_at(begin) - requests[0]
        late = [(r - (requests[0] + k * TONE_SECONDS)) * 1000 for k, r in enumerate(requests)]
        periods = np.diff([at for at, _ in blocks]) * 1000
        print(f"requests: {len(requests)}; each came {np.median(late):.2f} ms (median), "
              f"{max(late):.2f} ms (most) after its tone's start on the game's clock")
        print(f"first tone heard {latency * 1000:.2f} ms after its request; the sound ends "
              f"{(rendered_at(end) - requests[0] - TONES * TONE_SECONDS) * 1000:.2f} ms after "
              f"the game's clock ends the last tone")
        print(f"blocks of {blocks[0][1]} samples every {np.median(periods):.2f} ms "
              f"({periods.min():.2f} to {periods.max():.2f})")
        if len(requests) != TONES:
            failures.append(f"{len(requests)} tone requests, not {TONES}")
        if not 0 <= latency <= MOST_LATENCY:
            failures.append(f"the first tone came {latency * 1000:.1f} ms after its request")

    for failure in failures:
        print("sound check:", failure, file=sys.stderr)
    print("sound check: " + ("FAILED" if failures else "the sweep is as promised"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
