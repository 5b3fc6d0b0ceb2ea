#!/usr/bin/env python3
"""Small helpers of the whole-run benchmarks (standard library only).

  benchtool.py text N SEED             pseudo-random text of N characters (codes 32..95)
  benchtool.py repeat N                N characters of a repeated plain-language line
  benchtool.py chars SECONDS SYMBOL_MS how many characters make a transmission of SECONDS
  benchtool.py wavsec FILE.wav         duration of a WAV file in seconds
  benchtool.py cer SENT_FILE DECODED_FILE
                                       edit distance, sent length, CER in percent
  benchtool.py hyperfine FILE.json     median, min, max wall time; mean user, system time
  benchtool.py crossings TABLE LEVEL.. SNR where each CER curve of TABLE falls through LEVEL %
"""
import json
import random
import statistics
import sys
import wave

REPEAT_LINE = "CQ CQ DE ZERUN TEST 0123456789 THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG. "


def random_text(n, seed):
    rng = random.Random(seed)
    chars = [chr(c) for c in range(32, 96)]
    text = [rng.choice(chars) for _ in range(n)]
    # Keep the ends printable and unambiguous: no leading dash (read as an
    # option on the command line) and no spaces at either end.
    for i in (0, n - 1):
        while text[i] in " -":
            text[i] = rng.choice(chars)
    return "".join(text)


def levenshtein(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i] + [0] * len(b)
        for j, cb in enumerate(b, 1):
            cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb))
        prev = cur
    return prev[len(b)]


def read_text(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def decoded_stream(path):
    # The decoder prints one line per 50-character screen row: joined without
    # separators they are the decoded stream.
    return "".join(line.rstrip("\n") for line in open(path, encoding="latin-1"))


def crossings(table_path, levels):
    # Table: a header line "snr <name> <name> ..." then one row per SNR, "-"
    # where a curve was not measured. The SNR is taken where the curve, coming
    # down from high CER with rising SNR, last crosses LEVEL (linear
    # interpolation between the two points either side).
    rows = []
    names = None
    for line in open(table_path):
        parts = line.split()
        if not parts or parts[0].startswith("#"):
            continue
        if names is None:
            names = parts[1:]
            continue
        rows.append([float(parts[0])] + [None if p == "-" else float(p) for p in parts[1:]])
    rows.sort()
    out = {}
    for k, name in enumerate(names, 1):
        pts = [(r[0], r[k]) for r in rows if r[k] is not None]
        res = []
        for level in levels:
            found = None
            # Walk down from the highest SNR to the first point above LEVEL.
            for i in range(len(pts) - 1, 0, -1):
                (s0, c0), (s1, c1) = pts[i - 1], pts[i]
                if c1 > level:
                    break
                if c0 > level:
                    found = s0 + (s1 - s0) * (c0 - level) / (c0 - c1)
                    break
            if found is None:
                if pts and all(c <= level for _, c in pts):
                    res.append("<%.0f" % pts[0][0])
                elif pts and pts[-1][1] > level:
                    res.append(">%.0f" % pts[-1][0])
                else:
                    res.append("?")
            else:
                res.append("%.1f" % found)
        out[name] = res
    return out


def main(argv):
    cmd = argv[1] if len(argv) > 1 else ""
    if cmd == "text":
        sys.stdout.write(random_text(int(argv[2]), int(argv[3])))
    elif cmd == "repeat":
        n = int(argv[2])
        s = REPEAT_LINE * (n // len(REPEAT_LINE) + 1)
        sys.stdout.write(s[:n].rstrip() or s[:n])
    elif cmd == "chars":
        seconds, symbol_ms = float(argv[2]), float(argv[3])
        # The start tone, two tones per character, two symbols of idle tone.
        symbols = seconds * 1000.0 / symbol_ms
        print(max(1, int(-(-(symbols - 3) // 2))))
    elif cmd == "wavsec":
        with wave.open(argv[2]) as w:
            print("%.3f" % (w.getnframes() / w.getframerate()))
    elif cmd == "cer":
        sent = read_text(argv[2])
        got = decoded_stream(argv[3])
        d = levenshtein(sent, got)
        print("%d %d %.2f" % (d, len(sent), 100.0 * d / len(sent)))
    elif cmd == "hyperfine":
        r = json.load(open(argv[2]))["results"][0]
        t = r["times"]
        print("%.4f %.4f %.4f %.4f %.4f" % (statistics.median(t), min(t), max(t), r["user"], r["system"]))
    elif cmd == "crossings":
        levels = [float(x) for x in argv[3:]]
        for name, res in crossings(argv[2], levels).items():
            print(name, " ".join(res))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
