#!/usr/bin/env python3
"""Tone changes of an I/Q recording of audio out against the ideal schedule.

usage: tone_changes.py IQ.wav INTERVAL_MS CENTER_HZ SPACING_HZ

The instantaneous frequency is taken sample by sample from the phase step of
I + jQ, so a change is found to within a sample or two. Each change is matched
to the symbol it belongs to (the first change is symbol 0); prints the median,
99th percentile and worst distance from the ideal schedule and the drift of
the last change.
"""
import cmath, math, struct, sys, wave

path, interval, center, spacing = sys.argv[1], float(sys.argv[2]) / 1000, float(sys.argv[3]), float(sys.argv[4])
w = wave.open(path)
fs, n = w.getframerate(), w.getnframes()
raw = struct.unpack("<%dh" % (2 * n), w.readframes(n))
z = [complex(raw[2 * i], raw[2 * i + 1]) for i in range(n)]
two_pi = 2 * math.pi
tone = [None] * n  # nearest tone index per sample, None in silence
prev = None
for i in range(1, n):
    if abs(z[i]) < 2000 or abs(z[i - 1]) < 2000:
        continue
    f = cmath.phase(z[i] * z[i - 1].conjugate()) * fs / two_pi
    tone[i] = round((f - center) / spacing + 8)
# A change: a run of 32 samples of one tone after a run of 32 of another.
changes, cur, run, cand = [], None, 0, None
for i in range(n):
    t = tone[i]
    if t is None:
        cur, run, cand = None, 0, None
        continue
    if cur is None:
        cur, run = t, 1
        continue
    if t == cur:
        cand, run = None, run + 1
        continue
    if cand is None or cand[0] != t:
        cand = (t, i, 1)
    else:
        cand = (t, cand[1], cand[2] + 1)
    if cand[2] >= 32:
        if run >= 32:
            changes.append(cand[1] / fs)
        cur, run, cand = t, cand[2], None
if len(changes) < 3:
    sys.exit("too few tone changes found: %d" % len(changes))
t0 = changes[0]
dev = [(t - t0 - round((t - t0) / interval) * interval) * 1000 for t in changes]
a = sorted(abs(d) for d in dev)
print("on air: %d tone changes over %.1f s at %.0f ms" % (len(changes), changes[-1] - t0, interval * 1000))
print("  distance from the ideal schedule: median %.1f ms, p99 %.1f ms, worst %.1f ms" %
      (a[len(a) // 2], a[min(len(a) - 1, int(0.99 * len(a)))], a[-1]))
print("  drift at the last change: %.1f ms" % dev[-1])
