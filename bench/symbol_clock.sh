#!/usr/bin/env bash
# The symbol clock's figures:
#   bench/symbol_clock.sh [SECONDS]
# 1. 200 ticks at 100 ms with a 30 ms tick handler;
# 2. SECONDS (default 600) at the Fast Turbo interval (743 ms) while a WAV
#    playback decodes at the same time;
# 3. on air: a Fast Turbo beacon on audio out into a PulseAudio null sink for
#    SECONDS, recorded from its monitor, every tone change measured against
#    the ideal schedule (bench/tone_changes.py).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_RUN=${1:-600}
[ -x build/bench/symbol_clock_bench ] || scripts/build.sh release
Z=$(realpath build/app/zerun)
OUT=bench/out; mkdir -p "$OUT"
W=$(mktemp -d /tmp/zerun-clock.XXXXXX)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
            [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$W"; }
trap cleanup EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
build/bench/symbol_clock_bench --interval 100 --ticks 200 --handler-ms 30

# A long WAV decoded over and over while the clock runs.
"$Z" encode "$(printf 'THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG %.0s' $(seq 6))" --speed fast -o "$W/load.wav"
( while :; do "$Z" decode "$W/load.wav" --speed fast >/dev/null 2>&1; done ) &
PIDS+=($!)
build/bench/symbol_clock_bench --interval 743 --ticks $((SECONDS_RUN * 1000 / 743)) --handler-ms 0
kill "${PIDS[@]}" 2>/dev/null || true

# On air.
source tests/live/pulse_env.sh
echo "{CQ CQ DE ZERUN BEACON TEST 0123456789}" >"$W/beacon.txt"
parec -d testsink.monitor --rate=11025 --channels=2 --format=s16le --file-format=wav "$W/air.wav" &
REC=$!; PIDS+=("$REC")
sleep 0.3
timeout -s INT "$SECONDS_RUN" "$Z" transmit --port audio --speed fast --turbo --beacon "$W/beacon.txt" 2>/dev/null || true
sleep 0.5
kill -INT "$REC"; wait "$REC" 2>/dev/null || true
python3 bench/tone_changes.py "$W/air.wav" 743 800 2.0187378
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
