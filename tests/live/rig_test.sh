#!/usr/bin/env bash
# The rig end to end: Hamlib's rigctld serving its dummy rig on a free
# loopback port, reached by zerun as model 2, its PTT read back with rigctl:
#   rig_test.sh ZERUN
# - "zerun transmit --port audio" keys the rig for the transmission and
#   unkeys it after the last symbol; SIGINT, SIGTERM and SIGHUP while it
#   sends, and a write error on a serial port, unkey it too;
# - a rig that is not there stops the transmission before any tone reaches
#   the sound server, with a message naming the rig and Hamlib's reason;
# - a rig that stops answering while keyed ends the transmission with a
#   message, and is unkeyed when it answers again;
# - zerun killed with SIGKILL leaves the rig as it was (keyed), as the README
#   says;
# - "zerun listen" reports the peak of an 800 Hz tone at radio frequency:
#   dial 473400 Hz + 800 on the upper sideband, - 800 on the lower; its
#   waterfall picture's caption names the centre at radio frequency too.
# Each way out prints what the PTT read during and after it.
set -euo pipefail
ZERUN=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
if ! command -v rigctld >/dev/null || ! command -v rigctl >/dev/null; then
  echo "SKIP: rigctld and rigctl are not installed (Debian package libhamlib-utils)"
  exit 77
fi
source "$HERE/scratch.sh" rig
fail() { echo "FAIL: $*" >&2; exit 1; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# rigctld on a free port; its process id in RIGD, its address in RIG.
start_rig() {
  local port
  port=$(free_port)
  rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" </dev/null >rigctld.log 2>&1 &
  RIGD=$!; PIDS+=("$RIGD")
  RIG=127.0.0.1:$port
  for _ in $(seq 100); do rigctl -m 2 -r "$RIG" t >/dev/null 2>&1 && return 0; sleep 0.05; done
  fail "rigctld did not start: $(cat rigctld.log)"
}
ptt() { timeout 5 rigctl -m 2 -r "$RIG" t 2>/dev/null || echo "?"; }
# wait_ptt 0|1: until the PTT reads so, or 30 s go by.
ptt_is() { [ "$(ptt)" = "$1" ]; }
wait_ptt() { wait_until 30 ptt_is "$1"; }
# wait_sending PID: until the rig is keyed and the process's tones reach the
# sound server; 1 if not within 30 s.
wait_sending() { wait_ptt 1 && wait_playing "$1"; }
# What the PTT read while the process $1 ran, one letter per read.
watch_ptt() {
  local seen=""
  while kill -0 "$1" 2>/dev/null; do seen+=$(ptt); sleep 0.2; done
  echo "$seen"
}
report() { printf 'ptt %-36s during: %-4s after: %s\n' "$1" "$2" "$3"; }

source "$HERE/pulse_env.sh"
start_rig
ROPT=(--rig 2 --rig-port "$RIG")

# The end of the text.
"$ZERUN" transmit --port audio --speed fast --turbo --text "CQ" "${ROPT[@]}" 2>tx.err &
TX=$!; PIDS+=("$TX")
seen=$(watch_ptt "$TX")
wait "$TX" || fail "transmit with a rig: $(cat tx.err)"
after=$(ptt)
report "end of text" "$(tr -s 1 <<<"$seen" | tr -d 0)" "$after"
[[ "$seen" == *1* ]] || fail "the rig was never keyed: $seen"
[ "$after" = 0 ] || fail "the rig is still keyed after the text ($after)"
grep -q "2 characters sent" tx.err || fail "transmit said: $(cat tx.err)"

# Signals while it sends.
for sig in INT TERM HUP; do
  "$ZERUN" transmit --port audio --speed fast --turbo --text "A LONG TEXT NEVER FINISHED" \
    "${ROPT[@]}" 2>sig.err &
  TX=$!; PIDS+=("$TX")
  wait_sending "$TX" || fail "SIG$sig: the transmission did not start: $(cat sig.err)"
  during=$(ptt)
  kill -"$sig" "$TX"
  set +e; wait "$TX"; rc=$?; set -e
  after=$(ptt)
  report "SIG$sig while sending" "$during" "$after"
  [ "$during" = 1 ] && [ "$after" = 0 ] || fail "SIG$sig: PTT $during during, $after after"
  [ $rc -eq 1 ] && grep -q "characters unsent" sig.err || fail "SIG$sig: exit $rc, $(cat sig.err)"
done

# A write error: the serial line's other end goes away.
rm -f ttyA ttyB
socat pty,raw,echo=0,link=ttyA pty,raw,echo=0,link=ttyB </dev/null 2>/dev/null &
SOCAT=$!; PIDS+=("$SOCAT")
for _ in $(seq 100); do [ -e ttyA ] && break; sleep 0.02; done
"$ZERUN" transmit --port com1 --serial-device ttyA --speed fast --turbo --text "LOST" \
  "${ROPT[@]}" 2>gone.err &
TX=$!; PIDS+=("$TX")
wait_ptt 1 || fail "write error: the rig was not keyed: $(cat gone.err)"
wait_until 30 holds_open "$TX" ttyA || fail "write error: the serial port was not opened: $(cat gone.err)"
during=$(ptt)
kill "$SOCAT"
set +e; timeout 20 tail --pid="$TX" -f /dev/null; wait "$TX"; rc=$?; set -e
after=$(ptt)
report "write error on the serial port" "$during" "$after"
[ "$during" = 1 ] && [ "$after" = 0 ] || fail "write error: PTT $during during, $after after"
[ $rc -eq 1 ] && grep -q "could not be written" gone.err || fail "write error: exit $rc, $(cat gone.err)"

# A rig that is not there: no tone reaches the sound server.
nowhere=127.0.0.1:$(free_port)
parec -d testsink.monitor --rate=11025 --channels=2 --format=s16le --file-format=wav none.wav &
REC=$!; PIDS+=("$REC")
wait_recording "$REC" || fail "parec did not start recording"
set +e; "$ZERUN" transmit --port audio --text "CQ" --rig 2 --rig-port "$nowhere" 2>none.err; rc=$?; set -e
# The recording runs on for half a second of sound after it (stereo, 16-bit).
recorded() { stat -c %s none.wav 2>/dev/null || echo 0; }
after_tx=$(recorded)
wait_until 30 eval '[ "$(recorded)" -ge $((after_tx + 22050)) ]' || fail "parec recorded nothing more"
kill -INT "$REC"; wait "$REC" 2>/dev/null || true
[ $rc -eq 1 ] || fail "a missing rig: exit $rc, $(cat none.err)"
grep -q "zerun: Unable to key the rig: Hamlib NET rigctl (model 2) at $nowhere cannot be opened: IO error" none.err ||
  fail "a missing rig said: $(cat none.err)"
peak=$(sox none.wav -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
[ "$peak" = "0.000000" ] || fail "a missing rig: the sound server heard a signal (peak $peak)"
report "rig not there" "-" "no tone (peak $peak)"

# A rig that stops answering while keyed, and answers again.
"$ZERUN" transmit --port audio --speed fast --turbo --text "A LONG TEXT NEVER FINISHED" \
  "${ROPT[@]}" 2>quiet.err &
TX=$!; PIDS+=("$TX")
wait_sending "$TX" || fail "a rig that stopped answering: the transmission did not start: $(cat quiet.err)"
during=$(ptt)
kill -STOP "$RIGD"
wait_until 10 grep -q "stopped answering" quiet.err || true
kill -CONT "$RIGD"
set +e; timeout 30 tail --pid="$TX" -f /dev/null; wait "$TX"; rc=$?; set -e
# The worker tries the unkey again every second.
wait_ptt 0 || true
after=$(ptt)
report "rig stopped answering while keyed" "$during" "$after"
grep -q "zerun: The rig Hamlib NET rigctl (model 2) at $RIG stopped answering while keyed" quiet.err ||
  fail "a rig that stopped answering: $(cat quiet.err)"
[ $rc -eq 1 ] && [ "$during" = 1 ] && [ "$after" = 0 ] ||
  fail "a rig that stopped answering: exit $rc, PTT $during during, $after after; $(cat quiet.err)"

# SIGKILL: nothing of zerun runs to unkey the rig.
"$ZERUN" transmit --port audio --speed fast --turbo --text "KILLED" "${ROPT[@]}" 2>kill.err &
TX=$!; PIDS+=("$TX")
wait_sending "$TX" || fail "SIGKILL: the transmission did not start: $(cat kill.err)"
during=$(ptt)
kill -KILL "$TX"; wait "$TX" 2>/dev/null || true
after=$(ptt)
report "SIGKILL (CAT PTT through rigctld)" "$during" "$after"
[ "$during" = 1 ] && [ "$after" = 1 ] || fail "SIGKILL: PTT $during during, $after after"
rigctl -m 2 -r "$RIG" T 0
echo "ok: the rig is keyed and unkeyed on every way out"

# The peak of an 800 Hz tone at radio frequency, on both sidebands.
sox -n -r 11025 -c 1 -b 16 tone.wav synth 8 sine 800 vol 0.5
rigctl -m 2 -r "$RIG" F 473400
for sideband in USB:474200 LSB:472600; do
  rigctl -m 2 -r "$RIG" M "${sideband%:*}" 2400
  "$ZERUN" listen --speed fast --seconds 6 "${ROPT[@]}" --waterfall rf.png >listen.txt 2>listen.err &
  LISTEN=$!; PIDS+=("$LISTEN")
  wait_recording "$LISTEN" || fail "listen with a rig did not start recording: $(cat listen.err)"
  paplay -d testsink tone.wav
  wait "$LISTEN" || fail "listen with a rig: $(cat listen.err)"
  line=$(grep "the last peak was at" listen.err) || fail "listen said: $(cat listen.err)"
  rf=$(sed -E 's/.*the last peak was at ([0-9.]+) Hz, dial 473400\.0 Hz '"${sideband%:*}"'\).*/\1/' <<<"$line")
  awk -v rf="$rf" -v want="${sideband#*:}" 'BEGIN { d = rf - want; exit !(d < 2 && d > -2) }' ||
    fail "${sideband%:*}: 800 Hz heard at ${rf} Hz, not ${sideband#*:}: $line"
  python3 - rf.png "${sideband#*:}" <<'PY' || fail "${sideband%:*}: the picture's caption is not at radio frequency"
import struct, sys, zlib
data, want = open(sys.argv[1], "rb").read(), sys.argv[2]
i, texts = 8, {}
while i < len(data):
    n, = struct.unpack(">I", data[i:i + 4])
    kind, body = data[i + 4:i + 8], data[i + 8:i + 8 + n]
    if kind in (b"tEXt", b"zTXt"):
        key, value = body.split(b"\0", 1)
        texts[key] = zlib.decompress(value[1:]) if kind == b"zTXt" else value
    i += 12 + n
caption = texts[b"Description"].decode("latin-1")
print(caption)
sys.exit(0 if "centre 800.00 Hz (%s %s.0 Hz)" % (want[:3], want[3:]) in caption else 1)
PY
  echo "ok: 800 Hz on ${sideband%:*} with the dial at 473400 Hz is reported at $rf Hz"
done

# listen with a rig that is not there says so, and goes on with audio.
set +e; "$ZERUN" listen --seconds 2 --rig 2 --rig-port "$nowhere" >/dev/null 2>gone.err; rc=$?; set -e
grep -q "the rig Hamlib NET rigctl (model 2) at $nowhere cannot be opened: IO error.*frequencies are audio frequencies" gone.err ||
  fail "listen with a missing rig: exit $rc, $(cat gone.err)"
echo "ok: listen names a missing rig"
