#!/usr/bin/env python3
"""The band monitor's figures: a generated band of ten stations (Fast, Fast
Turbo, Normal, Normal Turbo, two Fast ones 40 Hz apart, one drifting, one on
the lower sideband, starting at different times) and a carrier, decoded with
`zerun decode --band --json`; per station the character error rate against
the single-signal sequence decoder tuned to it on the same file, the
frequency and SNR errors; sweeps of each speed, Turbo and not, near the 1 %
crossing of both; false text from an hour of noise with carriers; and the
cost.

    bench/band.py [--quick] [SECTION...]

SECTION is any of band10 fast fastturbo normal normalturbo slow noise junk
hour day (all but day by default; day feeds the hour 24 times over through
a pipe, about 20 minutes of one core).

Files go to bench/out/band/; figures to standard output (and
bench/results/band.txt by hand)."""
import json
import math
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ZERUN = os.environ.get("ZERUN", os.path.join(ROOT, "build/app/zerun"))
MAKE_BAND = os.path.join(ROOT, "build/tests/make_band")
OUT = os.path.join(ROOT, "bench/out/band")
SPEEDS = {"fast": 2, "normal": 1, "slow": 0}
SYMBOL_S = {"fast": 512 * 32 / 11025, "normal": 512 * 256 / 11025, "slow": 512 * 2048 / 11025}
STEP_HZ = {"fast": 3 * 11025 / 512 / 32, "normal": 3 * 11025 / 512 / 256, "slow": 3 * 11025 / 512 / 2048}

BAND = [  # speed, turbo, sideband, Hz, SNR, start s, drift Hz/min, text
    ("fast", False, "usb", 400, -21.5, 10, 0, "CQ CQ CQ DE ZR1ABC ZR1ABC ZR1ABC PSE K CQ CQ CQ DE ZR1ABC ZR1ABC ZR1ABC PSE K"),
    ("fast", False, "usb", 700, -19, 60, 0, "ZS6XYZ DE ZR2QRP GM OM TNX FER CALL UR RST 559 559 NAME IS JOHN QTH PRETORIA HW? ZS6XYZ DE ZR2QRP K"),
    ("fast", False, "usb", 740, -18, 30, 0, "QST QST DE ZR3BUL BULLETIN NR 12 THE BAND IS OPEN TO EUROPE EVERY EVENING 73 DE ZR3BUL"),
    ("fast", True, "usb", 1000, -18, 20, 0, "CQ TEST DE ZR4TT ZR4TT TEST CQ TEST DE ZR4TT ZR4TT TEST CQ TEST DE ZR4TT ZR4TT TEST K"),
    ("fast", True, "usb", 1300, -15, 120, 0, "ZR5ABC DE ZR6DEF R R TNX FER QSO 73 ES GL SK ZR5ABC DE ZR6DEF R R TNX FER QSO 73 ES GL SK"),
    ("normal", False, "usb", 1600, -30, 0, 0, "CQ DE ZR7NB ZR7NB K"),
    ("normal", True, "usb", 1800, -27, 40, 0, "CQ CQ DE ZR8NT ZR8NT PSE K"),
    ("fast", False, "usb", 2100, -19, 200, 1, "TEST DRIFT DE ZR9DR THE SIGNAL MOVES ONE HZ A MINUTE 73"),
    ("fast", False, "lsb", 2400, -20, 300, 0, "LSB TEST DE ZS1LSB ZS1LSB LOWER SIDEBAND 73"),
    ("normal", False, "usb", 2700, -28, 100, 0, "GM DE ZS2SLW ZS2SLW"),
]
CARRIERS = [(1450, -10)]


def table(seconds, seed, signals, carriers):
    lines = [f"seconds {seconds}", f"seed {seed}"]
    for sp, turbo, side, hz, snr, start, drift, text in signals:
        lines.append(f"signal {sp} {'turbo' if turbo else '-'} {side} {hz} {snr} {start} {drift} {text}")
    lines += [f"carrier {hz} {snr}" for hz, snr in carriers]
    return "\n".join(lines) + "\n"


def make(name, seconds, seed, signals, carriers=()):
    path = os.path.join(OUT, name)
    subprocess.run([MAKE_BAND, path], input=table(seconds, seed, signals, carriers), text=True, check=True)
    return path


def timed(args, peak=None):
    """Runs a command; its output and the CPU seconds of the child (and, in
    the list peak, its own peak RSS in MB, which no earlier child counts in)."""
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out = p.stdout.read()
    p.stdout.close()
    _, _, usage = os.wait4(p.pid, 0)
    p.returncode = 0
    if peak is not None:
        peak.append(usage.ru_maxrss / 1024)
    return out, usage.ru_utime + usage.ru_stime


def aligned_errors(sent, got):
    """Edit distance between the sent text and its best match in the output
    (characters of the output before and after it cost nothing)."""
    prev = [0] * (len(got) + 1)
    for i in range(1, len(sent) + 1):
        cur = [i] + [0] * len(got)
        for j in range(1, len(got) + 1):
            cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (sent[i - 1] != got[j - 1]))
        prev = cur
    return min(prev)


def band_signals(out):
    sig = {}
    for line in out.splitlines():
        o = json.loads(line)
        s = sig.setdefault(o["signal"], {"text": "", "pieces": []})
        s["text"] += o["text"]
        s["pieces"].append(o)
    return sig


def match(sig, sp, turbo, side, hz, start, drift):
    best = None
    for n, s in sig.items():
        p = s["pieces"][0]
        centre = hz + drift * max(0.0, p["t"] - start) / 60.0
        if p["speed"] == sp and abs(p["freq"] - centre) < 9 * STEP_HZ[sp]:
            if best is None or len(s["text"]) > len(sig[best]["text"]):
                best = n
    return best


def single(path, sp, turbo, side, hz, squelch=False):
    args = [ZERUN, "decode", path, "--speed", sp, "--center", str(hz), "--decoder", "sequence"]
    if squelch:
        args.append("--squelch")
    if turbo:
        args.append("--turbo")
    if side == "lsb":
        args.append("--lsb")
    out, _ = timed(args)
    return out.replace("\n", "")


def main():
    quick = "--quick" in sys.argv
    asked = [a for a in sys.argv[1:] if not a.startswith("--")]
    wanted = lambda name: name in asked if asked else (
        name != "day" and (name not in ("fast", "fastturbo", "normal", "normalturbo", "slow", "junk", "hour") or not quick))
    os.makedirs(OUT, exist_ok=True)
    load = os.getloadavg()
    print(f"# bench/band.py {time.strftime('%Y-%m-%d %H:%M', time.gmtime())} UTC, load average "
          f"{load[0]:.2f} {load[1]:.2f} {load[2]:.2f}, {os.cpu_count()} cores")
    rev = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout.strip()
    print(f"# zerun tree at {rev}")

    # The ten-station band.
    if wanted("band10"):
        ten_stations()
    if wanted("fast"):
        sweep_fast()
    if wanted("fastturbo"):
        sweep_fast(turbo=True)
    if wanted("normal"):
        sweep_normal()
    if wanted("normalturbo"):
        sweep_normal(turbo=True)
    if wanted("slow"):
        sweep_slow()
    if wanted("noise"):
        noise(10 if quick else 60)
    if wanted("junk"):
        junk()
    if wanted("hour"):
        hour()
    if wanted("day"):
        day()


def ten_stations():
    path = make("band10.wav", 600, 11, BAND, CARRIERS)
    out, cpu = timed([ZERUN, "decode", path, "--band", "--json"])
    sig = band_signals(out)
    print(f"\n## A band of {len(BAND)} stations and a carrier, 10 minutes: decoded in {cpu:.1f} s of CPU "
          f"({600 / cpu:.0f} times real time, {100 * cpu / 600:.1f} % of one core live)")
    print(f"signals reported: {len(sig)}")
    print("| station | found as | CER band | CER single | freq error | SNR (true / reported) |")
    print("|---|---|---|---|---|---|")
    used = set()
    for sp, turbo, side, hz, snr, start, drift, text in BAND:
        name = f"{sp}{' turbo' if turbo else ''} {side} {hz} Hz"
        n = match(sig, sp, turbo, side, hz, start, drift)
        s1 = single(path, sp, turbo, side, hz)
        cer1 = aligned_errors(text, s1) / len(text)
        if n is None:
            print(f"| {name} | not found | 100 % | {100 * cer1:.1f} % | | |")
            continue
        used.add(n)
        s = sig[n]
        p0 = s["pieces"][0]
        ferr = max(abs(p["freq"] - (hz + drift * max(0.0, p["t"] - start) / 60.0)) for p in s["pieces"])
        fmed = sorted(abs(p["freq"] - (hz + drift * max(0.0, p["t"] - start) / 60.0)) for p in s["pieces"])[len(s["pieces"]) // 2]
        snrs = [p["snr"] for p in s["pieces"]]
        cer = aligned_errors(text, s["text"]) / len(text)
        extra = len(s["text"]) - len(text)
        found = f"{p0['speed']}{' turbo' if p0['turbo'] else ''} {'lsb' if p0['lsb'] else 'usb'}"
        print(f"| {name} | {found} | {100 * cer:.1f} % ({extra:+d} chars) | {100 * cer1:.1f} % | median {fmed / STEP_HZ[sp]:.2f} step, worst {ferr / STEP_HZ[sp]:.2f} | {snr} / {sum(snrs) / len(snrs):.1f} dB |")
    false = [sig[n]["text"] for n in sig if n not in used]
    print(f"text of no station: {false}")



def sweep(title, speed, signals_at, snrs, seconds, name):
    """CER by SNR: the default band monitor against the tuned sequence
    decoder with and without its squelch, and the centres found."""
    print(f"\n## {title}: CER by SNR")
    print("| SNR | band monitor (default --band) | tuned with --squelch | tuned, no squelch | centre error (steps) | found after (symbols) |")
    print("|---|---|---|---|---|---|")
    for snr in snrs:
        eb = es = eo = n = 0
        cerr, late = [], []
        for seed, signals in enumerate(signals_at(snr)):
            path = make(f"{name}{-snr}_{seed}.wav", seconds, 100 + 7 * seed - snr, signals)
            out, _ = timed([ZERUN, "decode", path, "--band", "--json"])
            sig = band_signals(out)
            for sp, turbo, side, hz, _, start, drift, text in signals:
                m = match(sig, sp, turbo, side, hz, start, drift)
                eb += aligned_errors(text, sig[m]["text"]) if m else len(text)
                if m:
                    p0 = sig[m]["pieces"][0]
                    cerr.append(abs(p0["freq"] - hz) / STEP_HZ[sp])
                    symbol = SYMBOL_S[sp] / (2 if turbo else 1)
                    late.append((p0["t"] - start) / symbol - 1)
                es += aligned_errors(text, single(path, sp, turbo, side, hz, squelch=True))
                eo += aligned_errors(text, single(path, sp, turbo, side, hz))
                n += len(text)
        ce = f"median {sorted(cerr)[len(cerr) // 2]:.2f}, worst {max(cerr):.2f}" if cerr else ""
        la = f"median {sorted(late)[len(late) // 2]:.1f}, worst {max(late):.1f}" if late else ""
        print(f"| {snr} dB | {100 * eb / n:.1f} % | {100 * es / n:.1f} % | {100 * eo / n:.1f} % | {ce} | {la} |", flush=True)
    print("# 'found after': the first piece's time, in symbols after the call's first character")


def sweep_fast(turbo=False):
    texts = ["CQ CQ DE ZR1AAA ZR1AAA K THE QUICK BROWN FOX JUMPS 0123456789",
                 "QST DE ZS6BBB NR 7 BAND OPEN TO EUROPE NIGHTLY 73 ES GL SK 12",
                 "ZR2CCC DE ZR3DDD GM UR RST 559 NAME ANN QTH DURBAN HW? K 8765",
                 "TEST TEST DE ZS1EEE PSE QSY UP 2 KHZ TNX 73 DE ZS1EEE SK 4321",
                 "ZR4FFF ZR4FFF DE ZR5GGG R R FB OM WX HERE SUNNY 25 C 73 K 909",
                 "CQ DX CQ DX DE ZS2HHH ZS2HHH QRV SLOW TEXT MODE K 5 4 3 2 1 0"]
    # Turbo needs about 3.3 dB more signal.
    snrs = (-23, -22, -21, -20, -19) if turbo else (-26, -25, -24, -23, -22)
    sweep(f"Six Fast{' Turbo' if turbo else ''} stations 350 Hz apart, 5 minutes, 60 characters each", "fast",
          lambda snr: [[("fast", turbo, "usb", 450 + 350 * i, snr, 5 + 3 * i, 0, t) for i, t in enumerate(texts)]],
          snrs, 300, "sweep_turbo" if turbo else "sweep")


def sweep_normal(turbo=False):
    """Short Normal calls (5 to 8 characters, two to three minutes; half that
    in Turbo) starting anywhere in ten minutes, beside each other."""
    calls = ["ZR7NB", "CQ DE", "QRZ? K", "GM OM", "TEST K", "DE ZS6"]
    snrs = (-30, -29, -28, -27, -26) if turbo else (-33, -32, -31, -30, -29)
    sweep(f"Six short Normal{' Turbo' if turbo else ''} calls 350 Hz apart, 10 minutes, two files an SNR", "normal",
          lambda snr: [[("normal", turbo, "lsb" if (i + k) % 3 == 2 else "usb", 450 + 350 * i + 0.37 * k, snr,
                         20 + 61 * ((i + 2 * k) % 6), 0, t) for i, t in enumerate(calls)] for k in range(2)],
          snrs, 600, "normal_turbo" if turbo else "normal")


def sweep_slow():
    """Short Slow calls near the decoder's limit: two stations 600 Hz apart,
    three files an SNR."""
    calls = [("slow", False, "usb", 900.37, "CQ ZR1"), ("slow", False, "lsb", 1500.11, "DE ZS6"),
             ("slow", True, "usb", 2100.23, "QRZ ZR2")]

    def files(snr):
        for seed in range(3):
            sp, turbo, side, hz, text = calls[seed]
            other = calls[(seed + 1) % 3]
            yield [(sp, turbo, side, hz, snr, 60, 0, text),
                   (other[0], other[1], other[2], other[3] + 600, snr, 300, 0, other[4])]

    sweep("Two Slow stations 600 Hz apart, 6-character calls, 40 minutes, three files an SNR", "slow",
          lambda snr: list(files(snr)), (-44, -42, -40, -38), 2400, "slow")


def noise(minutes):
    """Noise with two carriers: no text."""
    path = make("noise.wav", 60 * minutes, 5, [], [(900, -5), (2200, -20)])
    out, cpu = timed([ZERUN, "decode", path, "--band", "--json"])
    chars = sum(len(json.loads(l)["text"]) for l in out.splitlines())
    print(f"\n## {minutes} minutes of noise with two carriers: {chars} characters of text; "
          f"{cpu:.1f} s of CPU ({60 * minutes / cpu:.0f} times real time)")


def extra_and_lost(sent, got):
    """Characters of got that stand for none sent (inserted: at the edges of
    calls, between them, or more in place of fewer), and characters sent
    that were not received right, from an alignment of least edits."""
    n, m = len(sent), len(got)
    cost = [list(range(m + 1))] + [[i] + [0] * m for i in range(1, n + 1)]
    for i in range(1, n + 1):
        row, prev = cost[i], cost[i - 1]
        for j in range(1, m + 1):
            row[j] = min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (sent[i - 1] != got[j - 1]))
    i, j, extra, right = n, m, 0, 0
    while i > 0 or j > 0:
        if i > 0 and j > 0 and cost[i][j] == cost[i - 1][j - 1] + (sent[i - 1] != got[j - 1]):
            right += sent[i - 1] == got[j - 1]
            i, j = i - 1, j - 1
        elif j > 0 and cost[i][j] == cost[i][j - 1] + 1:
            extra += 1
            j -= 1
        else:
            i -= 1
    return extra, n - right


def junk():
    """An hour of calls at each speed 3 dB above the monitor's 1 % crossing
    (the sweeps above): the characters it gives that stand for none a station
    sent (at the edges of calls, between them, or from no station at all),
    and those sent that were lost or read wrong. A station's calls are
    joined, and so is all it was heard to send."""
    texts = ["CQ CQ DE ZR1AAA ZR1AAA K", "QST DE ZS6BBB NR 7 73", "ZR2CCC DE ZR3DDD GM UR 559 K",
             "TEST DE ZS1EEE PSE QSY 73", "ZR4FFF DE ZR5GGG R R 73 K", "CQ DX DE ZS2HHH QRV K"]
    print("\n## An hour of calls 3 dB above the monitor's 1 % crossing: characters no station sent")
    print("| speed | SNR | calls | characters sent | junk | lost or wrong |")
    print("|---|---|---|---|---|---|")
    # speed, Turbo, SNR, stations, seconds between one station's calls
    for sp, turbo, snr, stations, every in (("fast", False, -20, 6, 120), ("fast", True, -17, 6, 60),
                                           ("normal", False, -28, 6, 600), ("normal", True, -27, 6, 300),
                                           ("slow", False, -35, 2, 1800)):
        starts = range(0, 3600 - every + 1, every)
        calls = {}
        signals = []
        for i in range(stations):
            hz = 450 + (350 if stations > 2 else 600) * i + 0.37 * (i % 2)
            text = texts[i] if sp == "fast" else texts[i][:6].strip()
            side = "lsb" if i % 3 == 2 else "usb"  # a station keeps its sideband
            signals += [(sp, turbo, side, hz, snr, t0 + 7 * i + 3, 0, text) for t0 in starts]
            calls[hz] = text * len(starts)
        name = f"junk_{sp}{'_turbo' if turbo else ''}.wav"
        out, _ = timed([ZERUN, "decode", make(name, 3600, 31, signals), "--band", "--json"])
        heard = {}
        for line in out.splitlines():
            o = json.loads(line)
            hz = min(calls, key=lambda h: abs(h - o["freq"]))
            near = abs(o["freq"] - hz) < 9 * STEP_HZ[sp] and o["speed"] == sp
            heard.setdefault(hz if near else None, []).append(o["text"])
        sent = sum(len(t) for t in calls.values())
        junk_chars = sum(len(t) for t in heard.get(None, []))
        lost = 0
        for hz, text in calls.items():
            extra, missed = extra_and_lost(text, "".join(heard.get(hz, [])))
            junk_chars += extra
            lost += missed
        print(f"| {sp}{' turbo' if turbo else ''} | {snr} dB | {len(signals)} | {sent} | {junk_chars} | {lost} |",
              flush=True)


def make_hour():
    """The hour file: the ten stations six times over."""
    signals = []
    for k in range(6):
        signals += [(sp, tb, sd, hz, snr, st + 600 * k, dr, tx) for sp, tb, sd, hz, snr, st, dr, tx in BAND]
    return make("hour.wav", 3600, 13, signals, CARRIERS)


def hour():
    """An hour of band."""
    path = make_hour()
    peak = []
    out, cpu = timed([ZERUN, "decode", path, "--band", "--json"], peak)
    sig = band_signals(out)
    print(f"\n## An hour of the band (the ten stations six times over): {cpu:.1f} s of CPU, "
          f"{len(sig)} signals reported, peak memory {peak[0]:.0f} MB")


def day(hours=24):
    """The hour file's samples fed hours times over through a named pipe, as
    one WAV whose header says so: memory must stay as after the first hour."""
    with open(make_hour(), "rb") as f:
        wav = f.read()
    at = wav.find(b"data") + 8  # the samples follow the data chunk's size
    data = wav[at:]
    header = bytearray(wav[:at])
    total = len(data) * hours
    header[4:8] = (at - 8 + total).to_bytes(4, "little")  # RIFF size
    header[at - 4:at] = total.to_bytes(4, "little")
    fifo = os.path.join(OUT, "day.fifo")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    child = os.fork()
    if child == 0:  # the writer
        with open(fifo, "wb") as w:
            w.write(header)
            for _ in range(hours):
                w.write(data)
        os._exit(0)
    peak = []
    out, cpu = timed([ZERUN, "decode", fifo, "--band", "--json"], peak)
    os.waitpid(child, 0)
    os.remove(fifo)
    print(f"\n## {hours} hours of band audio (the hour {hours} times over, through a pipe): "
          f"{cpu:.0f} s of CPU, {len(band_signals(out))} signals reported, peak memory {peak[0]:.0f} MB")


if __name__ == "__main__":
    main()
