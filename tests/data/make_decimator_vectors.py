#!/usr/bin/env python3
"""Writes decimator_vectors.txt: the receive decimator's output for a known
input, computed here from the filter formulas alone (no code of the program),
so that the front end can be checked against an independent reckoning.

Input: blocks of 16-bit samples from the generator
    x = (1103515245 x + 12345) mod 2^31,  sample = ((x >> 8) mod 65536) - 32768
started at x = 1, with the mixer at 0 Hz (so the mixed signal is the input
itself, imaginary part 0). Stages: 128-tap low-pass filters with cutoffs
0.1, 0.05, 0.05, 0.05 of their input rate, decimating by 4, 8, 8, 8; Fast
stops after two stages, Normal after three, Slow after four.

Output lines: "speed block index re im", the decimated samples of each block.
"""
import math
import sys

TAPS = 128
CUTOFFS = [0.1, 0.05, 0.05, 0.05]
DOWNS = [4, 8, 8, 8]
SPEEDS = {"slow": (2048, 4), "normal": (1024, 3), "fast": (512, 2)}  # block, stages
BLOCKS = 8


def lowpass(f, n=TAPS):
    a = -0.5 / (1 + math.cos(2 * math.pi / (n - 1)))
    c = (n - 1) / 2
    h = []
    for k in range(n):
        w = (1 + a) / 2 - 0.5 * math.cos(2 * math.pi * k / (n - 1)) - (a / 2) * math.cos(
            4 * math.pi * k / (n - 1))
        t = k - c
        h.append(w * math.sin(2 * math.pi * f * t) / (math.pi * t))
    s = sum(h)
    return [v / s for v in h]


def samples(count):
    x = 1
    out = []
    for _ in range(count):
        x = (1103515245 * x + 12345) % (1 << 31)
        out.append(((x >> 8) % 65536) - 32768)
    return out


def decimate(x, h, down):
    # y[m] = sum_k h[k] x[m down - k], zeros before the stream.
    y = []
    for m in range(len(x) // down):
        pos = m * down
        acc = 0.0
        for k in range(len(h)):
            if pos - k >= 0:
                acc += h[k] * x[pos - k]
        y.append(acc)
    return y


def main(path):
    filters = [lowpass(f) for f in CUTOFFS]
    with open(path, "w") as f:
        f.write("# speed block index re im; made by make_decimator_vectors.py\n")
        for name, (block, stages) in SPEEDS.items():
            x = [float(v) for v in samples(block * BLOCKS)]
            for s in range(stages):
                x = decimate(x, filters[s], DOWNS[s])
            per_block = len(x) // BLOCKS
            for i, v in enumerate(x):
                # The imaginary part is 0 throughout: the input is real.
                f.write("%s %d %d %.17g %.17g\n" % (name, i // per_block, i % per_block, v, 0.0))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "decimator_vectors.txt")
