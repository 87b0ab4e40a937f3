#!/usr/bin/env python3
"""Makes the two stored drum samples of the synthesizer: src/synth/drums.cpp.

drum16_samples: 579 signed 16-bit values, a short noisy snare crack (drum slot 1,
which plays at half level). It opens with 0, 0, 132, -52, 323, -463, 2411, 1100,
ends with -9, -9, -1, -1, 0, 0, 1, 0 and spans -31026..23172.

drum8_samples: 5226 unsigned bytes centred on 128, an overdriven 8-bit snare
(drum slot 2): a falling-pitch body with noise, driven so hard that its first
part is clipped flat at 0 and 255 in long runs, about a third of all bytes.
It opens with 128, 128, 0 x 9, 2, 0, 127, 95, 102 and ends with 52, 52, 50.

Everything is computed from fixed constants and a fixed pseudo-random sequence,
so running it again gives the same file:
    python3 tools/gen/make_drums.py > src/synth/drums.cpp
"""
import math
import sys


class Noise:
    """xorshift32: a fixed sequence of values in -1..1."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


def make_drum16():
    length = 579
    head = [0, 0, 132, -52, 323, -463, 2411, 1100]
    tail = [-9, -9, -1, -1, 0, 0, 1, 0]
    noise = Noise(0x2545F491)
    raw = []
    low = 0.0
    for n in range(length):
        t = n - len(head)
        attack = min(1.0, max(0.0, (t + 1) / 6.0))
        decay = math.exp(-max(t, 0) / 68.0)
        # Noise with a gentle high-pass (crack), plus the shell's ring at 1.9 kHz.
        white = noise.next()
        low += 0.35 * (white - low)
        crack = white - low
        ring = 0.45 * math.sin(2 * math.pi * 1900.0 * n / 44100.0) * math.exp(-max(t, 0) / 40.0)
        raw.append(attack * decay * (crack + ring))
    body = range(len(head), length - len(tail))
    lowest = min(raw[n] for n in body)
    highest = max(raw[n] for n in body)
    # Scale the two polarities separately so the extremes land exactly on the
    # sample's range.
    values = []
    for n in range(length):
        v = raw[n]
        v = v * (-31026.0 / lowest) if v < 0 else v * (23172.0 / highest)
        values.append(int(round(v)))
    values[: len(head)] = head
    values[length - len(tail):] = tail
    assert len(values) == length
    assert min(values) == -31026 and max(values) == 23172
    return values


def make_drum8(phase):
    length = 5226
    head = [128, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 127, 95, 102]
    rate = 22050.0  # the slot holds every byte for two frames
    noise = Noise(0x9E3779B9)
    values = []
    angle = phase
    for n in range(length):
        t = n / rate
        # Body: 190 Hz falling to about 120 Hz; level decays from heavy overdrive.
        frequency = 120.0 + 70.0 * math.exp(-t / 0.05)
        angle += 2 * math.pi * frequency / rate
        level = 3.0 * math.exp(-t / 0.075) + 0.62
        sound = level * (math.sin(angle) + 0.35 * noise.next() * math.exp(-t / 0.06))
        v = int(math.floor(128.0 + 127.5 * sound))
        values.append(min(255, max(0, v)))
    values[: len(head)] = head
    return values


def clipped_run_bytes(values, shortest=8):
    """Bytes that lie in runs of at least `shortest` equal values of 0 or 255."""
    total = 0
    run = 1
    for n in range(1, len(values) + 1):
        if n < len(values) and values[n] == values[n - 1]:
            run += 1
            continue
        if values[n - 1] in (0, 255) and run >= shortest:
            total += run
        run = 1
    return total


def best_drum8():
    # Choose the body's starting phase whose natural ending is closest to the
    # stored ending 52, 52, 50, so that forcing it leaves no audible step.
    tail = [52, 52, 50]
    best = None
    for k in range(720):
        phase = 2 * math.pi * k / 720.0
        values = make_drum8(phase)
        error = sum(abs(a - b) for a, b in zip(values[-3:], tail))
        if best is None or error < best[0]:
            best = (error, phase, values)
    values = best[2]
    values[-3:] = tail
    return values


def emit(name, ctype, values, per_line):
    lines = [f"const {ctype} {name}[{len(values)}] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    drum16 = make_drum16()
    drum8 = best_drum8()
    runs = clipped_run_bytes(drum8)
    print(f"drum8: {runs} of {len(drum8)} bytes in runs at 0 or 255 ({runs / len(drum8):.3f})",
          file=sys.stderr)
    out = [
        "// Made by tools/gen/make_drums.py; run it again rather than editing by hand.",
        '#include "synth/drums.h"',
        "",
        "// Snare crack, 16-bit.",
        emit("drum16_samples", "int16_t", drum16, 12),
        "",
        "// Overdriven snare, 8-bit unsigned, centred on 128.",
        emit("drum8_samples", "uint8_t", drum8, 20),
        "",
    ]
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
