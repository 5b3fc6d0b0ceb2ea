#!/usr/bin/env bash
# Live reception through a real sound server, one minute per speed: CPU use
# of the whole zerun process (per cent of one core), and the time from a
# block's capture to the end of its processing (median, 99th percentile).
# A signal is played into the server's null sink the whole time.
#   bench/live_receive.sh [SECONDS]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
ZERUN=$PWD/build/app/zerun
[ -x "$ZERUN" ] || scripts/build.sh release
W=$(mktemp -d /tmp/zerun-bench-live.XXXXXX)
PLAYER=""
cleanup() {
  [ -n "$PLAYER" ] && kill -- -"$PLAYER" 2>/dev/null || true
  [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$W"
}
trap cleanup EXIT
source tests/live/pulse_env.sh

printf "%-7s %10s %12s %12s %10s %s\n" speed "CPU %" "median ms" "p99 ms" "max ms" "blocks (captured/dropped/lost)"
for speed in fast normal slow; do
  "$ZERUN" encode "CQ CQ CQ DE ZERUN ZERUN ZERUN BENCHMARK" --speed "$speed" -o "$W/s.wav" 2>/dev/null
  setsid bash -c "while paplay -d testsink '$W/s.wav'; do :; done" &
  PLAYER=$!
  /usr/bin/time -f "%U %S" -o "$W/time.txt" "$ZERUN" listen --speed "$speed" --seconds "$SECS" --stats \
    >/dev/null 2>"$W/stats.txt"
  kill -- -"$PLAYER" 2>/dev/null || true; wait "$PLAYER" 2>/dev/null || true; PLAYER=""
  read -r user sys <"$W/time.txt"
  cpu=$(awk -v u="$user" -v s="$sys" -v t="$SECS" 'BEGIN { printf "%.2f", (u + s) / t * 100 }')
  lat=$(grep "latency" "$W/stats.txt" | sed -E 's/.*median ([0-9.]+) ms, 99th percentile ([0-9.]+) ms, max ([0-9.]+) ms/\1 \2 \3/')
  blocks=$(grep "blocks:" "$W/stats.txt" | sed -E 's/blocks: ([0-9]+) captured, ([0-9]+) dropped by processing, ([0-9]+) lost.*/\1\/\2\/\3/')
  read -r med p99 max <<<"$lat"
  printf "%-7s %10s %12s %12s %10s %s\n" "$speed" "$cpu" "$med" "$p99" "$max" "$blocks"
done
