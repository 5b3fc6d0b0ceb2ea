#!/usr/bin/env python3
"""Checks a stereo 16-bit recording of the I/Q output: the tone's frequency,
the amplitudes of both channels, and the phase of the right channel (Q)
against the left (I). Usage: iq_check.py FILE.wav HZ CAL_PHASE CAL_AMPL"""
import math
import struct
import sys
import wave

path, hz, cal_phase, cal_ampl = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
with wave.open(path, "rb") as w:
    assert w.getnchannels() == 2 and w.getsampwidth() == 2, "need 16-bit stereo"
    rate = w.getframerate()
    raw = w.readframes(w.getnframes())
frames = struct.unpack("<%dh" % (len(raw) // 2), raw)
left, right = frames[0::2], frames[1::2]

# The tone part: from the first sample that is not silence, less a margin.
start = next((i for i, v in enumerate(left) if abs(v) > 1000), None)
if start is None:
    sys.exit("no tone in the recording")
left, right = left[start + 2000:], right[start + 2000:]
end = max(i for i, v in enumerate(left[:len(left) - 1]) if abs(v) > 1000) - 2000
left, right = left[:end], right[:end]
n = len(left)
if n < rate:
    sys.exit("less than a second of tone (%d samples)" % n)


def fit(x, f, first=0):
    """Amplitude and phase (degrees) of x as A cos(2 pi f t + phi), t counted
    in samples from `first` samples before x starts."""
    c = s = 0.0
    for k, v in enumerate(x, first):
        a = 2 * math.pi * f * k / rate
        c += v * math.cos(a)
        s += v * math.sin(a)
    return 2 * math.hypot(c, s) / len(x), math.degrees(math.atan2(-s, c))


# Frequency: the phase of the left channel drifts linearly if f is off.
f = hz
half = n // 2
_, p1 = fit(left[:half], f)
_, p2 = fit(left[half:2 * half], f, half)
drift = (p2 - p1 + 180) % 360 - 180
f = hz + drift / 360.0 / (half / rate)
ai, pi_ = fit(left, f)
aq, pq = fit(right, f)
lag = (pi_ - pq) % 360  # how far Q is behind I, degrees
print("frequency %.4f Hz, I amplitude %.1f, Q amplitude %.1f, Q behind I by %.3f degrees, "
      "peaks %d %d" % (f, ai, aq, lag, max(map(abs, left)), max(map(abs, right))))
errors = []
if abs(f - hz) > 0.02:
    errors.append("frequency %.4f, wanted %.4f" % (f, hz))
if abs(ai - 24576) > 24576 * 0.002:
    errors.append("I amplitude %.1f, wanted 24576" % ai)
if abs(aq - 24576 * cal_ampl) > 24576 * 0.002:
    errors.append("Q amplitude %.1f, wanted %.1f" % (aq, 24576 * cal_ampl))
if abs(lag - (90 - cal_phase)) > 0.05:
    errors.append("Q behind I by %.3f degrees, wanted %.3f" % (lag, 90 - cal_phase))
if max(map(abs, left)) > 24576 or max(map(abs, right)) > round(24576 * cal_ampl):
    errors.append("a peak above the set amplitude")
if errors:
    sys.exit("; ".join(errors))
