# Sourced by the live tests, with a name for the run: makes a scratch folder
# $W and moves into it, keeps background processes in PIDS, and on exit ends
# them and the sound server of pulse_env.sh (PULSE_PID) and removes the
# folder.
W=$(mktemp -d "/tmp/zerun-$1.XXXXXX")
PIDS=()
cleanup() {
  if [ -n "${PULSE_PID:-}" ] && ! kill -0 "$PULSE_PID" 2>/dev/null; then
    echo "the sound server ended during the test; its log ends with:" >&2
    tail -n 20 "$W/pulse/pa.log" >&2 2>/dev/null || true
  fi
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$W"
}
trap cleanup EXIT
cd "$W"
