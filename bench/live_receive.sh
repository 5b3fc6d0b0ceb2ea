#!/usr/bin/env bash
# Live reception through a real sound server, one run per back end, load and
# speed: CPU use of the whole zerun process (per cent of one core), and the
# time from a block's capture to the end of its processing (median, 99th
# percentile, max), with the blocks captured / dropped by processing / lost
# at the input. A signal is played into the server's null sink the whole
# time; "busy" adds two other clients (one recording, one playing). The last
# column is the machine's one-minute load average at the end of the run.
#   bench/live_receive.sh [SECONDS [BACKEND...]]   (default 60; pulse portaudio)
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
shift || true
BACKENDS=("$@")
[ ${#BACKENDS[@]} -gt 0 ] || BACKENDS=(pulse portaudio)
ZERUN=$PWD/build/app/zerun
[ -x "$ZERUN" ] || scripts/build.sh release
W=$(mktemp -d /tmp/zerun-bench-live.XXXXXX)
GROUPS_RUNNING=()
stop_groups() {
  for g in "${GROUPS_RUNNING[@]}"; do kill -- -"$g" 2>/dev/null || true; done
  for g in "${GROUPS_RUNNING[@]}"; do wait "$g" 2>/dev/null || true; done
  GROUPS_RUNNING=()
}
cleanup() {
  stop_groups
  [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$W"
}
trap cleanup EXIT
source tests/live/pulse_env.sh
# Whatever the other clients play or record.
sox -n -r 11025 -c 2 -b 16 "$W/noise.wav" synth 30 pinknoise vol 0.3 2>/dev/null

printf "%-9s %-5s %-7s %7s %10s %8s %8s  %-22s %s\n" backend load speed "CPU %" "median ms" "p99 ms" "max ms" \
  "blocks capt/drop/lost" "loadavg"
for backend in "${BACKENDS[@]}"; do
  for load in alone busy; do
    for speed in fast normal slow; do
      "$ZERUN" encode "CQ CQ CQ DE ZERUN ZERUN ZERUN BENCHMARK" --speed "$speed" -o "$W/s.wav" 2>/dev/null
      setsid bash -c "while paplay -d testsink '$W/s.wav'; do :; done" &
      GROUPS_RUNNING+=("$!")
      if [ "$load" = busy ]; then
        setsid bash -c "parec -d radiocard.monitor --rate=44100 --channels=2 >/dev/null" &
        GROUPS_RUNNING+=("$!")
        setsid bash -c "while paplay -d radiocard '$W/noise.wav'; do :; done" &
        GROUPS_RUNNING+=("$!")
      fi
      /usr/bin/time -f "%U %S" -o "$W/time.txt" "$ZERUN" listen --audio "$backend" --speed "$speed" \
        --seconds "$SECS" --stats >/dev/null 2>"$W/stats.txt" || true
      stop_groups
      read -r user sys <"$W/time.txt" || { user=0; sys=0; }
      cpu=$(awk -v u="$user" -v s="$sys" -v t="$SECS" 'BEGIN { printf "%.2f", (u + s) / t * 100 }')
      lat=$(grep "latency" "$W/stats.txt" | sed -E 's/.*median ([0-9.]+) ms, 99th percentile ([0-9.]+) ms, max ([0-9.]+) ms/\1 \2 \3/' || true)
      blocks=$(grep "blocks:" "$W/stats.txt" | sed -E 's/blocks: ([0-9]+) captured, ([0-9]+) dropped by processing, ([0-9]+) lost.*/\1\/\2\/\3/' || true)
      read -r med p99 max <<<"${lat:-- - -}"
      printf "%-9s %-5s %-7s %7s %10s %8s %8s  %-22s %s\n" "$backend" "$load" "$speed" "$cpu" "$med" "$p99" "$max" \
        "${blocks:-$(tr '\n' ' ' <"$W/stats.txt")}" "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
done
