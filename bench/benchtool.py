#!/usr/bin/env python3
"""Small helpers of the whole-run benchmarks (standard library only).

  benchtool.py text N SEED             pseudo-random text of N characters (codes 32..95)
  benchtool.py repeat N                N characters of a repeated plain-language line
  benchtool.py chars SECONDS SYMBOL_MS how many characters make a transmission of SECONDS
  benchtool.py wavsec FILE.wav         duration of a WAV file in seconds
  benchtool.py cer SENT_FILE DECODED_FILE
                                       edit distance, sent length, decoded length, CER in %
  benchtool.py hyperfine FILE.json     median, min, max wall time; mean user, system time
  benchtool.py crossings TABLE LEVEL.. SNR where each CER curve of TABLE falls through LEVEL %

Sensitivity points file: one measurement a line,
  speed decoder snr seed errors sent_length decoded_length cer_percent
  benchtool.py settled POINTS SPEED SNR  exit 0 when every decoder at SPEED, SNR has CER 0
  benchtool.py floor POINTS SPEED SNR    exit 0 when every decoder at SPEED, SNR is at the
                                       noise floor (CER >= FLOOR_CER)
  benchtool.py finerange POINTS SPEED  "LO HI": the SNR span over which some decoder's CER
                                       falls from the floor to 0 (nothing if none does)
  benchtool.py table POINTS            CER table: SNR rows, a column per speed and decoder
  benchtool.py fit POINTS SPEED DECODER LEVEL
                                       SNR where the CER of DECODER at SPEED falls to LEVEL %:
                                       Poisson fit of the error counts with log CER linear in
                                       SNR, over the SNRs at or below FIT_MAX_CER; its standard
                                       error, the larger of the Poisson model's and a bootstrap
                                       over the runs
  benchtool.py pooled POINTS SPEED DECODER
                                       errors, characters and CER per SNR over all the runs
  benchtool.py curves POINTS DIR [SPEED..]
                                       DIR/<speed>_<decoder>.dat, "snr cer" per line, for plotting;
                                       prints the file names (of the given speeds only, if any)
"""
import json
import math
import random
import statistics
import sys
import wave

REPEAT_LINE = "CQ CQ DE ZERUN TEST 0123456789 THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG. "


OPERATING_WORDS = ("CQ DE K TEST QRZ? GM GA GE OM UR RST 599 579 NAME QTH TNX FER CALL 73 ES "
                   "BK PSE AGN HW CPY RIG ANT WX HR DR SRI QRM QSB FB").split()


def operating_text(n, seed):
    """n characters of words and callsigns as stations send them (the band
    monitor takes a signal by text that reads as operating text)."""
    rng = random.Random(seed)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    words = []
    while len(" ".join(words)) < n:
        if rng.random() < 0.3:
            words.append(rng.choice(["ZR", "ZS", "ZT", "ZU"]) + str(rng.randint(1, 9)) +
                         "".join(rng.choice(letters) for _ in range(rng.randint(2, 3))))
        else:
            words.append(rng.choice(OPERATING_WORDS))
    return " ".join(words)[:n]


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


# Below this CER a decode has begun to work: random text decoded from noise
# alone still matches about a tenth of the characters by edit distance.
FLOOR_CER = 75.0


def load_points(path):
    pts = []
    for line in open(path):
        p = line.split()
        if len(p) >= 8:
            pts.append((p[0], p[1], float(p[2]), float(p[7])))
    return pts


def at(pts, speed, snr):
    return [c for s, d, n, c in pts if s == speed and n == snr]


def fine_range(pts, speed):
    # Per decoder: from the highest SNR still at the floor to the lowest SNR
    # from which the CER stays 0; the union over decoders that reach 0.
    lo = hi = None
    for dec in sorted({d for s, d, n, c in pts if s == speed}):
        curve = sorted((n, c) for s, d, n, c in pts if s == speed and d == dec)
        zero_from = None
        for n, c in reversed(curve):
            if c > 0:
                break
            zero_from = n
        if zero_from is None:
            continue
        floor = [n for n, c in curve if c >= FLOOR_CER and n < zero_from]
        start = max(floor) if floor else curve[0][0]
        lo = start if lo is None else min(lo, start)
        hi = zero_from if hi is None else max(hi, zero_from)
    return lo, hi


def table(pts):
    cols = []
    for s, d, n, c in pts:
        if (s, d) not in cols:
            cols.append((s, d))
    order = {"slow": 1, "normaldrift": 2, "normaloffset": 3, "normal": 4, "fastdrift": 5,
             "fastoffset": 6, "fastturbo": 7, "fast": 8, "native": 0, "alternate": 1, "sequence": 2}
    cols.sort(key=lambda sd: (-order.get(sd[0], 9), order.get(sd[1], 9)))
    val = {(s, d, n): c for s, d, n, c in pts}
    lines = ["snr " + " ".join("%s_%s" % sd for sd in cols)]
    for n in sorted({n for s, d, n, c in pts}):
        cells = []
        for s, d in cols:
            c = val.get((s, d, n))
            cells.append("-" if c is None else "%.2f" % c)
        lines.append("%g " % n + " ".join(cells))
    return lines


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


# SNRs whose CER over all their runs is above this are left out of the fit:
# log CER is near linear in SNR only around the crossing, and the curve
# flattens towards the noise floor above it. (By SNR, not by run: leaving out
# the bad runs of an SNR would make it look better than it is.)
FIT_MAX_CER = 10.0


def poisson_fit(runs):
    # runs: (snr, errors, length). Fits errors ~ Poisson(length exp(a + b snr))
    # by Newton's method; returns (a, b, var_a, var_b, cov_ab) with the
    # variances of the Poisson model, or None when the data cannot fix a slope
    # (a single SNR, or no errors at all).
    if len({r[0] for r in runs}) < 2 or sum(r[1] for r in runs) == 0:
        return None
    x0 = statistics.mean(r[0] for r in runs)
    a, b = math.log(max(sum(r[1] for r in runs), 0.5) / sum(r[2] for r in runs)), -1.0
    for _ in range(100):
        ga = gb = haa = hab = hbb = 0.0
        for snr, err, n in runs:
            x = snr - x0
            mu = n * math.exp(min(a + b * x, 50.0))
            ga += err - mu
            gb += (err - mu) * x
            haa += mu
            hab += mu * x
            hbb += mu * x * x
        det = haa * hbb - hab * hab
        if det <= 1e-12:
            return None
        da = (hbb * ga - hab * gb) / det
        db = (haa * gb - hab * ga) / det
        a, b = a + da, b + db
        if abs(da) < 1e-9 and abs(db) < 1e-9:
            break
    # Back to the uncentred intercept: a' = a - b x0.
    var_a, var_b, cov = hbb / det, haa / det, -hab / det
    return (a - b * x0, b, var_a + x0 * x0 * var_b - 2 * x0 * cov, var_b, cov - x0 * var_b)


def fit_crossing(pts_path, speed, dec, level, boot=400):
    runs = []
    for line in open(pts_path):
        p = line.split()
        if len(p) >= 8 and p[0] == speed and p[1] == dec:
            runs.append((float(p[2]), int(p[4]), int(p[5])))
    pooled = {}
    for snr, err, n in runs:
        e = pooled.setdefault(snr, [0, 0])
        e[0] += err
        e[1] += n
    runs = [r for r in runs if 100.0 * pooled[r[0]][0] / pooled[r[0]][1] <= FIT_MAX_CER]
    f = poisson_fit(runs)
    if f is None or f[1] >= 0:
        return None
    a, b, var_a, var_b, cov = f
    lv = math.log(level / 100.0)
    x = (lv - a) / b
    # The Poisson model's spread (delta method) holds when errors come one by
    # one; they come in bursts and differ from text to text, which the
    # bootstrap over the runs sees. The larger of the two is the one to quote.
    model_sd = math.sqrt(max(var_a + x * x * var_b + 2 * x * cov, 0.0)) / abs(b)
    by_snr = {}
    for r in runs:
        by_snr.setdefault(r[0], []).append(r)
    rng = random.Random(1)
    xs = []
    for _ in range(boot):
        sample = [rng.choice(rs) for rs in by_snr.values() for _ in rs]
        g = poisson_fit(sample)
        if g is not None and g[1] < 0:
            xs.append((lv - g[0]) / g[1])
    boot_sd = statistics.stdev(xs) if len(xs) > 1 else float("nan")
    errs = sum(r[1] for r in runs)
    chars = sum(r[2] for r in runs)
    return x, max(model_sd, boot_sd), model_sd, boot_sd, -b * math.log10(math.e), errs, chars, len(runs)


def main(argv):
    cmd = argv[1] if len(argv) > 1 else ""
    if cmd == "text":
        sys.stdout.write(random_text(int(argv[2]), int(argv[3])))
    elif cmd == "optext":
        sys.stdout.write(operating_text(int(argv[2]), int(argv[3])))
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
    elif cmd == "bandtext":
        # The band monitor's --json lines on stdin: the text of the signal
        # it read most of, its pieces joined.
        texts = {}
        for line in sys.stdin:
            o = json.loads(line)
            texts[o["signal"]] = texts.get(o["signal"], "") + o["text"]
        sys.stdout.write(max(texts.values(), key=len, default=""))
    elif cmd == "cer":
        sent = read_text(argv[2])
        got = decoded_stream(argv[3])
        d = levenshtein(sent, got)
        print("%d %d %d %.2f" % (d, len(sent), len(got), 100.0 * d / len(sent)))
    elif cmd == "hyperfine":
        r = json.load(open(argv[2]))["results"][0]
        t = r["times"]
        print("%.4f %.4f %.4f %.4f %.4f" % (statistics.median(t), min(t), max(t), r["user"], r["system"]))
    elif cmd == "crossings":
        levels = [float(x) for x in argv[3:]]
        for name, res in crossings(argv[2], levels).items():
            print(name, " ".join(res))
    elif cmd == "settled":
        cers = at(load_points(argv[2]), argv[3], float(argv[4]))
        return 0 if cers and all(c == 0 for c in cers) else 1
    elif cmd == "floor":
        cers = at(load_points(argv[2]), argv[3], float(argv[4]))
        return 0 if cers and all(c >= FLOOR_CER for c in cers) else 1
    elif cmd == "finerange":
        lo, hi = fine_range(load_points(argv[2]), argv[3])
        if lo is not None:
            print("%d %d" % (lo, hi))
    elif cmd == "curves":
        pts = load_points(argv[2])
        only = set(argv[4:])
        for col in table(pts)[0].split()[1:]:
            speed, dec = col.split("_", 1)
            if only and speed not in only:
                continue
            path = "%s/%s.dat" % (argv[3], col)
            with open(path, "w") as f:
                for n, c in sorted((n, c) for s, d, n, c in pts if s == speed and d == dec):
                    f.write("%g %.2f\n" % (n, c))
            print(path)
    elif cmd == "fit":
        r = fit_crossing(argv[2], argv[3], argv[4], float(argv[5]))
        if r is None:
            print("%s_%s: no fit (too few points or errors)" % (argv[3], argv[4]))
        else:
            print("%s_%s: %.2f +- %.2f dB at %g %% (Poisson %.2f, bootstrap %.2f; slope %.2f "
                  "decades/dB; %d errors in %d characters, %d runs)"
                  % ((argv[3], argv[4]) + r[:2] + (float(argv[5]),) + r[2:]))
    elif cmd == "pooled":
        sums = {}
        for line in open(argv[2]):
            p = line.split()
            if len(p) >= 8 and p[0] == argv[3] and p[1] == argv[4]:
                e = sums.setdefault(float(p[2]), [0, 0, 0])
                e[0] += int(p[4])
                e[1] += int(p[5])
                e[2] += 1
        for snr in sorted(sums):
            e, n, runs = sums[snr]
            print("  %g dB: %d errors in %d characters (%d runs), CER %.2f %%"
                  % (snr, e, n, runs, 100.0 * e / n))
    elif cmd == "table":
        for line in table(load_points(argv[2])):
            print(line)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
