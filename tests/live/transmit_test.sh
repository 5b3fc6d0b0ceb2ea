#!/usr/bin/env bash
# The transmitter end to end:
#   transmit_test.sh ZERUN
# - "zerun transmit --port audio" into a real PulseAudio null sink, its
#   monitor recorded with parec and decoded by "zerun decode" back to the text
#   sent, at Fast and Fast Turbo on both sidebands;
# - the serial port on a socat pty pair: the bytes of a whole text, and
#   SIGINT, SIGTERM and SIGHUP in the middle of a character release the port
#   (the bytes end with the Corvan release "X"); a write error (the other end
#   of the line gone) ends the run with a message.
set -euo pipefail
ZERUN=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/scratch.sh" tx
fail() { echo "FAIL: $*" >&2; exit 1; }

# A pty pair; what arrives at ttyB is kept in $1, read from before anything
# is written to ttyA.
start_pty() {
  rm -f ttyA ttyB
  socat pty,raw,echo=0,link=ttyA pty,raw,echo=0,link=ttyB </dev/null 2>/dev/null &
  SOCAT=$!; PIDS+=("$SOCAT")
  wait_until 10 eval '[ -e ttyA ] && [ -e ttyB ]' || fail "socat made no ptys"
  cat ttyB >"$1" &
  CAT=$!; PIDS+=("$CAT")
  wait_until 10 holds_open "$CAT" ttyB || fail "cat did not open ttyB"
}
# stop_pty COMMAND...: once COMMAND holds of what arrived (all of it is
# there), or after 10 s, ends the pair.
stop_pty() {
  wait_until 10 "$@" || true
  kill "$CAT" "$SOCAT" 2>/dev/null || true; wait "$CAT" "$SOCAT" 2>/dev/null || true
}
bytes_at_least() { [ "$(stat -c %s "$1")" -ge "$2" ]; }
ends_with_release() { [ "$(tail -c 1 "$1")" = X ]; }

# A whole text in the native format: start tone, an idle symbol, the tones of
# CQ on the upper sideband, two closing idle tones.
start_pty native.bin
"$ZERUN" transmit --port com3 --serial-device ttyA --speed fast --turbo --text "cq" 2>tx.err ||
  fail "transmit cq: $(cat tx.err)"
stop_pty bytes_at_least native.bin 8
[ "$(od -An -tu1 native.bin | tr -s ' ' | sed 's/^ //;s/ $//')" = "8 8 4 8 6 8 8 8" ] ||
  fail "native bytes: $(od -An -tu1 native.bin)"
grep -q "2 characters sent" tx.err || fail "transmit cq said: $(cat tx.err)"
echo "ok: serial bytes of a text"

# Signals in the middle of a character release the port.
for sig in INT TERM HUP; do
  start_pty sig.bin
  "$ZERUN" transmit --port com1 --serial-device ttyA --serial-format corvan --speed fast --turbo \
    --text "A LONG TEXT THAT IS NEVER FINISHED" 2>sig.err &
  TX=$!; PIDS+=("$TX")
  # The claim, the start tick and the idle tick, then the first character's
  # first tone: in the middle of a character.
  wait_until 30 bytes_at_least sig.bin 8 || fail "SIG$sig: nothing after the start came: $(cat sig.bin)"
  kill -"$sig" "$TX"
  set +e; wait "$TX"; rc=$?; set -e
  stop_pty ends_with_release sig.bin
  bytes=$(cat sig.bin)
  [ "${bytes:0:7}" = "TA18A18" ] || fail "SIG$sig: the claim and start were $bytes"
  [ "${bytes: -1}" = "X" ] || fail "SIG$sig: the bytes end with ${bytes: -4}, not the release"
  [ $rc -eq 1 ] && grep -q "characters unsent" sig.err || fail "SIG$sig: exit $rc, $(cat sig.err)"
done
echo "ok: SIGINT, SIGTERM and SIGHUP release the port"

# The other end of the line goes away: a write error ends the run.
start_pty gone.bin
"$ZERUN" transmit --port com1 --serial-device ttyA --speed fast --turbo --text "LOST" 2>gone.err &
TX=$!; PIDS+=("$TX")
wait_until 30 bytes_at_least gone.bin 1 || fail "write error: nothing was sent: $(cat gone.err)"
kill "$CAT" "$SOCAT"
set +e; timeout 20 tail --pid="$TX" -f /dev/null; wait "$TX"; rc=$?; set -e
[ $rc -eq 1 ] && grep -q "could not be written" gone.err || fail "write error: exit $rc, $(cat gone.err)"
echo "ok: a write error ends the transmission"

# A device that is not there names itself.
set +e; "$ZERUN" transmit --port com2 --serial-device "$W/nothing" --text X 2>err.txt; rc=$?; set -e
[ $rc -eq 1 ] && grep -q "Unable to allocate that serial port ($W/nothing: " err.txt ||
  fail "missing device: exit $rc, $(cat err.txt)"
echo "ok: a missing device is named"

# On air through the sound server, decoded back.
source "$HERE/pulse_env.sh"
# One more try when the first fails: on a loaded machine the sound server can
# leave a gap in the recording. A real fault fails both.
# The sound server itself has been seen to abort on a loaded machine (an
# assertion of its own, between two of our runs); then a fresh one is started
# for the retry.
run_air() {
  air_once "$@" && return 0
  echo "retrying on air $*: $(cat air.note)" >&2
  if ! kill -0 "$PULSE_PID" 2>/dev/null; then
    echo "the sound server ended; its log ends with:" >&2
    tail -n 5 "$W/pulse/pa.log" >&2 || true
    source "$HERE/pulse_env.sh"
  fi
  air_once "$@" || fail "on air: $(cat air.note)"
}
air_once() {
  local text=$1; shift
  parec -d testsink.monitor --rate=11025 --channels=2 --format=s16le --file-format=wav iq.wav &
  REC=$!; PIDS+=("$REC")
  wait_recording "$REC" || fail "parec did not start recording"
  if ! "$ZERUN" transmit --port audio "$@" --text "$text" 2>air.err; then
    kill "$REC" 2>/dev/null; wait "$REC" 2>/dev/null || true
    echo "transmit $*: $(cat air.err)" >air.note
    return 1
  fi
  wait_sound_ended iq.wav || echo "the recording holds no end of the transmission" >&2
  kill -INT "$REC"; wait "$REC" 2>/dev/null || true
  sox iq.wav -c 1 i.wav remix 1
  got=$("$ZERUN" decode i.wav "$@" | tr -d '\n')
  if [ "$got" != "$text" ]; then
    echo "$*: sent \"$text\", decoded \"$got\"; $(grep zerun: air.err | tr '\n' ' ')" >air.note
    return 1
  fi
  echo "ok: on air $* decodes"
}
run_air "TX1" --speed fast
run_air "CQ5" --speed fast --lsb
run_air "DE ZR" --speed fast --turbo
run_air "73 ZR" --speed fast --turbo --lsb --center 1000
