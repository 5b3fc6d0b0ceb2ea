#!/usr/bin/env bash
# The web face under load: "zerun serve" on live band input (a band of four
# stations played in a loop into a private test sound server) for MINUTES,
# first with no viewer, then with VIEWERS WebSocket clients and one that
# reads slowly, and the hostile requests halfway (bench/web_viewers.py).
# Prints, for each run, the station's own CPU (the process but its web
# threads, zerun-web and zerun-web-login) in per cent of one core, the
# server threads' CPU, the process's memory at each minute, and the blocks
# captured and dropped; then the viewers' checks.
#
#   bench/web_load.sh [MINUTES [VIEWERS]]     (default 10 minutes, 20 viewers)
#
# A benchmark: run it alone on the machine (the load average is printed).
# The suite runs a short one (tests/live/web_load_test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
viewers=${2:-20}
ZERUN=${ZERUN:-$root/build/app/zerun}
MAKE_BAND=${MAKE_BAND:-$root/build/tests/make_band}
seconds=$(python3 -c "print(int(float('$minutes') * 60))")
# The slow viewer stops reading for 70 s: long enough to fill its queue.
pause=0
[ "$seconds" -ge 120 ] && pause=70
source "$root/tests/live/scratch.sh" webload
source "$root/tests/live/pulse_env.sh"
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
echo "tree at $(git -C "$root" describe --always --dirty); load average $(cut -d' ' -f1-3 /proc/loadavg)"

"$MAKE_BAND" band.wav <<'TABLE'
seconds 300
seed 9
signal fast - usb 700 -14 5 0 CQ CQ DE ZR1ABC ZR1ABC K
signal fast turbo usb 900 -12 20 0 QRL? DE ZS6XYZ ZS6XYZ K
signal normal - usb 820 -24 0 0 CQ DE ZR7NB K
signal fast - lsb 1200 -16 60 0 TEST DE ZR2LIVE
TABLE
( while true; do paplay -d testsink band.wav || exit 0; done ) &
PIDS+=("$!")

# cpu PID: jiffies of the station's threads and of the web threads.
cpu() {
  local station=0 web=0 t name j
  for t in /proc/"$1"/task/*; do
    name=$(cat "$t/comm" 2>/dev/null) || continue
    j=$(awk '{ print $14 + $15 }' "$t/stat" 2>/dev/null) || continue
    case $name in zerun-web*) web=$((web + j)) ;; *) station=$((station + j)) ;; esac
  done
  echo "$station $web"
}

run() {  # run LABEL VIEWERS
  local label=$1 n=$2 port serve t0 t1 cpu0 cpu1 hz rss=()
  port=$(free_port)
  "$ZERUN" serve --listen "127.0.0.1:$port" --password-file none --stats >"$label.out" 2>"$label.err" &
  serve=$!; PIDS+=("$serve")
  wait_recording "$serve" || { cat "$label.err"; exit 1; }
  sleep 5  # past the start: the figures are of the run, not of its first blocks
  if [ "$n" -gt 0 ]; then
    /usr/bin/python3 "$root/bench/web_viewers.py" "127.0.0.1:$port" "$n" "$((seconds - 10))" "$pause" \
      >"$label.viewers" 2>&1 &
    PIDS+=("$!"); VIEWERS_PID=$!
  fi
  read -r s0 w0 < <(cpu "$serve"); t0=$(date +%s.%N)
  for ((m = 0; m < seconds; m += 10)); do
    rss+=("$(awk '/VmRSS/ { print $2 }' /proc/$serve/status)")
    sleep 10
  done
  read -r s1 w1 < <(cpu "$serve"); t1=$(date +%s.%N)
  hz=$(getconf CLK_TCK)
  kill -TERM "$serve"; wait "$serve" || true
  [ "$n" -gt 0 ] && { wait "$VIEWERS_PID" || true; }
  python3 - "$label" "$s0" "$s1" "$w0" "$w1" "$t0" "$t1" "$hz" "${rss[@]}" <<'PY'
import sys
label, s0, s1, w0, w1, t0, t1, hz = sys.argv[1:9]
rss = [int(x) for x in sys.argv[9:]]
wall = float(t1) - float(t0)
st = (int(s1) - int(s0)) / int(hz) / wall * 100
web = (int(w1) - int(w0)) / int(hz) / wall * 100
per_min = rss[::6]
print(f"{label}: station {st:.2f} % of a core, web threads {web:.2f} %, over {wall:.0f} s")
print(f"{label}: memory (MB) at each minute: " + " ".join(f"{r / 1024:.1f}" for r in per_min))
PY
  grep -E '^(blocks|web):' "$label.err" | sed "s/^/$label: /"
}

run quiet 0
run viewers "$viewers"
echo "--- the viewers' checks:"
grep -E '^(ok|FAIL)' viewers.viewers
# No block lost while serving.
grep -q '^blocks: [0-9]* captured, 0 dropped by processing, 0 lost' viewers.err ||
  echo "FAIL: blocks were lost while serving: $(grep '^blocks' viewers.err)"
! grep -q '^FAIL' viewers.viewers && grep -q '^blocks: [0-9]* captured, 0 dropped by processing, 0 lost' viewers.err
