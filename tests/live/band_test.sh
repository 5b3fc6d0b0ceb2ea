#!/usr/bin/env bash
# The band monitor on live input: a band of three stations played into the
# test sound server is read by "zerun listen --band" from the sink's monitor,
# each signal at its frequency with UTC times, and logged at radio frequency
# from the dial of Hamlib's dummy rig behind rigctld (USB at 473400 Hz):
#   band_test.sh ZERUN MAKE_BAND
set -euo pipefail
ZERUN=$(realpath "$1")
MAKE_BAND=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/scratch.sh" band
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$HERE/pulse_env.sh"
ROPT=()
if command -v rigctld >/dev/null && command -v rigctl >/dev/null; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" </dev/null >rigctld.log 2>&1 &
  PIDS+=("$!")
  for _ in $(seq 100); do rigctl -m 2 -r "127.0.0.1:$port" f >/dev/null 2>&1 && break; sleep 0.05; done
  rigctl -m 2 -r "127.0.0.1:$port" F 473400 M USB 2400 || fail "rigctl could not set the dial"
  ROPT=(--rig 2 --rig-port "127.0.0.1:$port")
else
  echo "note: rigctld is not installed; frequencies stay audio frequencies"
fi

"$MAKE_BAND" band.wav <<'TABLE'
seconds 75
seed 3
signal fast turbo usb 800 -12 2 0 CQ CQ DE ZR1ABC ZR1ABC K
signal fast turbo usb 1500 -14 4 0 QRL? DE ZS6XYZ ZS6XYZ
signal fast - usb 2200 -12 0 0 TEST DE ZR2LIVE
TABLE

start=$(date -u +%s)
"$ZERUN" listen --band --json --log band.log --seconds 95 --stats "${ROPT[@]}" >band.json 2>listen.err &
LISTEN=$!; PIDS+=("$LISTEN")
wait_recording "$LISTEN" || fail "listen --band did not start recording: $(cat listen.err)"
# Wherever the band starts against the monitor's blocks, every station is
# found (band_decoder_test sweeps the start): it is played at once.
paplay -d testsink band.wav
wait "$LISTEN" || fail "listen --band ended with $?: $(cat listen.err)"

# The chains of new signals catch up on the kept input between blocks: no
# block of the sound card is lost meanwhile.
grep -q " 0 dropped by processing, 0 lost" listen.err || fail "blocks were lost: $(cat listen.err)"
grep "latency" listen.err

python3 - "$start" "${#ROPT[@]}" <<'PY' || fail "$(cat listen.err)"
import json, sys, datetime
start, rig = int(sys.argv[1]), int(sys.argv[2]) > 0
texts, freqs = {}, {}
for line in open("band.json"):
    o = json.loads(line)
    texts[o["signal"]] = texts.get(o["signal"], "") + o["text"]
    freqs[o["signal"]] = o.get("audio", o["freq"])
    utc = datetime.datetime.strptime(o["utc"], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    assert abs(utc.timestamp() - start - o["t"]) < 5, (o, start)
    if rig:
        assert abs(o["freq"] - 473400 - o["audio"]) < 0.01, o
want = {800: "CQ CQ DE ZR1ABC ZR1ABC K", 1500: "QRL? DE ZS6XYZ ZS6XYZ", 2200: "TEST DE ZR2LIVE"}
for hz, text in want.items():
    got = [texts[s] for s in texts if abs(freqs[s] - hz) < 2.5]
    assert got and text in got[0], (hz, text, texts, freqs)
assert len(texts) == 3, texts
print("ok: listen --band reads three stations at once:", sorted(texts.values()))
PY
if [ ${#ROPT[@]} -gt 0 ]; then
  grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} +(47419[89]|4742(00|01))\.[0-9] Hz .*(CQ|ZR1ABC)' band.log ||
    fail "the log does not give the 800 Hz station at 474200 Hz: $(cat band.log)"
  echo "ok: the log gives the stations at radio frequency: $(grep -c . band.log) lines"
fi
