# Sourced by the live tests, with a name for the run: makes a scratch folder
# $W and moves into it, keeps background processes in PIDS, and on exit ends
# them and the sound server of pulse_env.sh (PULSE_PID) and removes the
# folder; with wait_until (below) for waits on what can be seen.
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

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds
# (status 0) or SECONDS go by (status 1). What a test waits for is a state
# it can see (a file's contents, a PTT read back), never a time that an idle
# machine happens to need.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}
# holds_open PID PATH: whether process PID has the file (or the device a
# link names) open.
holds_open() {
  local target
  target=$(readlink -f "$2") || return 1
  grep -q -- "-> $target\$" <<<"$(ls -l "/proc/$1/fd" 2>/dev/null)"
}
