#!/usr/bin/env bash
# The band monitor's cost on live input: the ten-station bench band of
# bench/band.py (band10.wav; made by `bench/band.py band10` if missing) is
# played into a test sound server's null sink while "zerun listen --band"
# (every speed, Slow included, 200 to 3000 Hz) reads the sink's monitor;
# prints the CPU of the whole zerun process in per cent of one core, the
# blocks lost, the signals reported and the load average at the end.
#   bench/live_band.sh [SECONDS]   (default 300; the band is 600 s long)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECS=${1:-300}
ZERUN=$ROOT/build/app/zerun
BAND=$ROOT/bench/out/band/band10.wav
[ -x "$ZERUN" ] || "$ROOT/scripts/build.sh" release
[ -f "$BAND" ] || python3 "$ROOT/bench/band.py" band10 >/dev/null
source "$ROOT/tests/live/scratch.sh" live-band
source "$ROOT/tests/live/pulse_env.sh"

/usr/bin/time -f "%U %S" -o time.txt "$ZERUN" listen --band --json --seconds "$SECS" --stats \
  >band.json 2>listen.err &
LISTEN=$!
PIDS+=("$LISTEN")
# time runs zerun as its child: the sound server knows zerun's own id.
for _ in $(seq 100); do CHILD=$(pgrep -P "$LISTEN" || true); [ -n "$CHILD" ] && break; sleep 0.05; done
wait_recording "${CHILD:-$LISTEN}" || { echo "listen --band did not start: $(cat listen.err)" >&2; exit 1; }
paplay -d testsink "$BAND" &
PIDS+=("$!")
wait "$LISTEN" || { echo "listen --band ended with $?: $(cat listen.err)" >&2; exit 1; }
read -r user sys <time.txt
python3 - "$user" "$sys" "$SECS" <<'PY'
import json, os, sys
user, sys_, secs = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
signals = {json.loads(l)["signal"] for l in open("band.json") if l.strip()}
print(f"listen --band, {secs:.0f} s of the bench band: {100 * (user + sys_) / secs:.1f} % of one core "
      f"({user:.1f} s user, {sys_:.1f} s system), {len(signals)} signals with text, "
      f"load average {os.getloadavg()[0]:.2f}")
PY
grep "dropped by processing" listen.err || true
