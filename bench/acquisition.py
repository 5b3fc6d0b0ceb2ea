#!/usr/bin/env python3
"""How many symbols of a signal the sequence decoder needs before its first
correct character: per transmitter offset (tone steps) and SNR, SEEDS signals
of 40 random characters (the alphabet of benchtool.py) from the first tone on,
each decoded whole. The first correct character is the first sent one that
starts a run of three decoded as sent (edit alignment; three random
characters match by chance about once in a quarter of a million); it ends
2 i + 3 symbols after the start of the signal (the start tone, then two
symbols a character). With --lead S the signal starts after S seconds of
the file's own noise (silence for a clean signal), so that the decoder has
settled on noise before it. Prints, per row, the median and the worst over
the seeds, and how many seeds read nothing at all.

    bench/acquisition.py [--seeds N] [--snrs "clean -24"] [--offsets "0 0.5 -0.5 2 8"]
        [--lead SECONDS] [--zerun PATH] [--speed fast]
"""
import argparse
import difflib
import os
import random
import array
import wave
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchtool  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN_HZ = {"fast": 11025 / 512 / 32, "normal": 11025 / 512 / 256}


def first_correct(sent, decoded):
    blocks = difflib.SequenceMatcher(None, sent, decoded, autojunk=False).get_matching_blocks()
    starts = [b.a for b in blocks if b.size >= 3]
    return min(starts) if starts else None


def prepend_noise(path, seconds, seed, silent):
    with wave.open(path, "rb") as w:
        params = w.getparams()
        samples = array.array("h", w.readframes(w.getnframes()))
    n = len(samples)
    mean = sum(samples) / n
    sigma = 0.0 if silent else (sum((x - mean) ** 2 for x in samples) / n) ** 0.5
    rng = random.Random(seed)
    lead = int(seconds * params.framerate)
    noise = array.array("h", (max(-32768, min(32767, round(rng.gauss(0.0, sigma))))
                              for _ in range(lead)))
    with wave.open(path, "wb") as w:
        w.setparams(params)
        w.writeframes((noise + samples).tobytes())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seeds", type=int, default=5)
    ap.add_argument("--snrs", default="clean -24")
    ap.add_argument("--offsets", default="0 0.5 -0.5 2 8")
    ap.add_argument("--zerun", default=os.path.join(ROOT, "build", "app", "zerun"))
    ap.add_argument("--speed", default="fast")
    ap.add_argument("--chars", type=int, default=40)
    ap.add_argument("--lead", type=float, default=0.0)
    a = ap.parse_args()
    step_hz = 3 * BIN_HZ[a.speed]
    print(f"# symbols from the start of the signal to the end of the first correct character;"
          f" {a.speed}, sequence decoder, {a.seeds} seeds of {a.chars} characters,"
          f" {a.lead:g} s of noise before the signal")
    print(f"{'offset (steps)':>14} {'SNR':>6} {'median':>7} {'worst':>6} {'none':>5}   per seed")
    with tempfile.TemporaryDirectory(dir=os.path.join(ROOT, "bench", "out")
                                     if os.path.isdir(os.path.join(ROOT, "bench", "out"))
                                     else None) as work:
        wav = os.path.join(work, "a.wav")
        for off in a.offsets.split():
            for snr in a.snrs.split():
                got = []
                for seed in range(1, a.seeds + 1):
                    text = benchtool.random_text(a.chars, 7000 + seed)
                    cmd = [a.zerun, "encode", text, "--speed", a.speed, "--seed", str(seed),
                           "--offset", f"{float(off) * step_hz:.4f}", "-o", wav]
                    if snr != "clean":
                        cmd += ["--snr", snr]
                    subprocess.run(cmd, check=True, capture_output=True)
                    if a.lead > 0:
                        prepend_noise(wav, a.lead, seed, snr == "clean")
                    out = subprocess.run([a.zerun, "decode", wav, "--speed", a.speed,
                                          "--decoder", "sequence"], capture_output=True,
                                         encoding="latin-1").stdout
                    decoded = "".join(line for line in out.splitlines())
                    i = first_correct(text, decoded)
                    got.append(None if i is None else 2 * i + 3)
                read = [g for g in got if g is not None]
                med = f"{statistics.median(read):.0f}" if read else "-"
                worst = f"{max(read)}" if read else "-"
                seeds = " ".join("-" if g is None else str(g) for g in got)
                print(f"{off:>14} {snr:>6} {med:>7} {worst:>6} {len(got) - len(read):>5}   {seeds}",
                      flush=True)


if __name__ == "__main__":
    main()
