#!/usr/bin/env bash
# Live sound through a real PulseAudio server with null sinks, for one sound
# back end of zerun (pulse: the native client; portaudio):
#   live_test.sh --audio pulse|portaudio ZERUN [STRESS_TEST_BINARY]
#   live_test.sh --stress-only STRESS_TEST_BINARY
# - without --audio, zerun picks the native back end when a server answers
#   and PortAudio when none does;
# - a signal played into a sink decodes through "zerun listen"; with the
#   native back end it is the second sink (the "radio's card"), chosen by name;
# - the I/Q output of "zerun tone" recorded from the monitor has the right
#   frequency, amplitudes and quadrature, with and without calibration;
# - a WAV recording that hits a write error shows its message once and the
#   reception goes on;
# - a WAV recording killed with SIGKILL reads in sox up to its last second;
# - with no sound server at all both directions fail with their messages;
# - a server that goes away during reception (natively, also during output)
#   gives one message and ends the command, with no hang; (native) so does a
#   chosen card that goes away;
# - the start/stop stress test runs against the server for the back end.
set -euo pipefail
STRESS_ONLY=0
AUDIO=portaudio
if [ "$1" = "--stress-only" ]; then STRESS_ONLY=1; shift; ZERUN=""; STRESS=$(realpath "$1")
else
  if [ "$1" = "--audio" ]; then AUDIO=$2; shift 2; fi
  ZERUN=$(realpath "$1"); STRESS=${2:+$(realpath "$2")}
fi
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/scratch.sh" live
fail() { echo "FAIL ($AUDIO): $*" >&2; exit 1; }

if [ $STRESS_ONLY -eq 1 ]; then
  source "$HERE/pulse_env.sh"
  # The native back end runs with a file of its own that names one function
  # of the client library, so that no race of ours hides behind the entries
  # that the ALSA plug-in's path needs.
  TSAN_OPTIONS=$(sed -E 's/(^|:)suppressions=[^:]*//' <<<"${TSAN_OPTIONS:-}"):suppressions=$HERE/../tsan-native.supp \
    "$STRESS" --gtest_filter='*/pulse' || fail "start/stop stress (native)"
  "$STRESS" --gtest_filter='*/portaudio' || fail "start/stop stress (portaudio)"
  echo "ok: start/stop stress"
  exit 0
fi
A=(--audio "$AUDIO")

# No sound server at all: clear messages, a clean exit, nothing left running;
# left to choose, zerun takes PortAudio.
( export HOME=$W PULSE_SERVER=unix:$W/none PULSE_CLIENTCONFIG=$W/client.conf JACK_NO_START_SERVER=1
  echo "autospawn = no" > "$W/client.conf"
  set +e
  timeout 20 "$ZERUN" listen "${A[@]}" --seconds 2 >out.txt 2>err.txt; rc=$?
  [ $rc -eq 1 ] || fail "listen without a server: exit $rc"
  grep -q "zerun: Audio input error: " err.txt || fail "listen without a server said: $(cat err.txt)"
  timeout 20 "$ZERUN" tone "${A[@]}" --frequency 800 --seconds 1 >out.txt 2>err.txt; rc=$?
  [ $rc -eq 1 ] || fail "tone without a server: exit $rc"
  grep -q "zerun: Audio output error: " err.txt || fail "tone without a server said: $(cat err.txt)"
  grep -q "zerun: Unable to initialize audio output" err.txt || fail "tone without a server said: $(cat err.txt)"
  timeout 20 "$ZERUN" devices >out.txt 2>err.txt
  grep -q "sound back end: portaudio" out.txt || fail "with no server the choice was: $(cat out.txt err.txt)"
)
echo "ok: no sound server"

source "$HERE/pulse_env.sh"

"$ZERUN" devices >out.txt
grep -q "sound back end: pulse" out.txt || fail "with a server the choice was: $(cat out.txt)"
"$ZERUN" devices "${A[@]}" >devices.txt
if [ "$AUDIO" = pulse ]; then
  grep -Eq "^ +[0-9]+ +2 +radiocard.monitor \(Monitor of Radio_USB_codec\)" devices.txt ||
    fail "the second card is not listed: $(cat devices.txt)"
  grep -Eq "^ +[0-9]+ +2\* +testsink \(Null Output\)" devices.txt ||
    fail "the default output is not marked: $(cat devices.txt)"
else
  grep -q "default" devices.txt || fail "no default device listed"
fi
# A device that does not exist, by number or by name.
for dev in 99 "no such card"; do
  set +e; "$ZERUN" listen "${A[@]}" --device "$dev" --seconds 1 >out.txt 2>err.txt; rc=$?; set -e
  [ $rc -eq 1 ] && grep -q "zerun: Audio input error: no sound input device" err.txt ||
    fail "listen --device $dev: exit $rc, $(cat err.txt)"
done

# A signal played into a sink decodes from its monitor, exactly. The native
# back end listens to the radio's card by name while the default sink
# carries other audio.
"$ZERUN" encode "LIVE 73 DE ZERUN" --speed fast -o signal.wav
"$ZERUN" encode "WRONG CARD" --speed fast -o other.wav
SINK=testsink; DEV=()
if [ "$AUDIO" = pulse ]; then SINK=radiocard; DEV=(--device radiocard.monitor); fi
# The capture log (--trigger) shows the text as it is decoded: listen ends
# once the whole text is there, or after a minute.
"$ZERUN" listen "${A[@]}" "${DEV[@]}" --speed fast --seconds 90 --stats --trigger LIVE \
  >listen.txt 2>listen.err &
LISTEN=$!; PIDS+=("$LISTEN")
wait_recording "$LISTEN" || fail "listen did not start recording: $(cat listen.err)"
[ "$AUDIO" = pulse ] && { paplay -d testsink other.wav & PIDS+=("$!"); }
paplay -d "$SINK" signal.wav
wait_until 60 grep -qs "LIVE 73 DE ZERUN" Zerun.log || echo "the capture log holds: $(cat Zerun.log)" >&2
kill -TERM "$LISTEN"; wait "$LISTEN" || fail "listen ended with $?"
[ "$(tr -d '\n' <listen.txt)" = "LIVE 73 DE ZERUN" ] || fail "listen decoded: $(cat listen.txt); $(cat listen.err)"
grep -q " 0 dropped by processing, 0 lost" listen.err || fail "blocks were lost: $(cat listen.err)"
echo "ok: listen decodes a played signal${DEV:+ from the card chosen by name}"

# Silence decodes nothing, and listen says so; the waterfall is saved.
"$ZERUN" listen "${A[@]}" --speed fast --seconds 3 --waterfall quiet.png >quiet.txt 2>quiet.err || fail "quiet listen: $(cat quiet.err)"
grep -q "nothing was decoded in" quiet.err || fail "quiet listen said: $(cat quiet.err)"
[ -s quiet.png ] || fail "listen --waterfall wrote no picture"
echo "ok: listen says when nothing was decoded"

# The I/Q output, plain and calibrated; the native back end plays into the
# radio's card, chosen by its description.
DEV=()
if [ "$AUDIO" = pulse ]; then DEV=(--device Radio_USB_codec); fi
# One more try when the first fails: on a loaded machine the sound server can
# leave a gap in the recording, which spoils the measurement. A real fault
# fails both.
iq_once() {
  parec -d "$SINK.monitor" --rate=11025 --channels=2 --format=s16le --file-format=wav iq.wav &
  REC=$!; PIDS+=("$REC")
  wait_recording "$REC" || fail "parec did not start recording"
  "$ZERUN" tone "${A[@]}" "${DEV[@]}" --frequency "$1" --cal-phase "$2" --cal-ampl "$3" --seconds 3 2>tone.err || fail "tone: $(cat tone.err)"
  wait_sound_ended iq.wav || echo "the recording holds no end of the tone" >&2
  kill -INT "$REC"; wait "$REC" 2>/dev/null || true
  python3 "$HERE/iq_check.py" iq.wav "$1" "$2" "$3"
}
for args in "800 0 1" "1234.5 0.5 1.05" "600 -1 0.95"; do
  set -- $args
  iq_once "$@" || { echo "retrying the I/Q output at $1 Hz" >&2; iq_once "$@"; } ||
    fail "I/Q output at $1 Hz, phase $2, amplitude $3"
done
echo "ok: I/Q tone"

# A WAV recording that cannot grow: the message once, recording off, the
# file closed with the sizes of what it holds, reception unharmed.
( ulimit -f 40
  "$ZERUN" listen "${A[@]}" --speed fast --record-wav rec.wav --seconds 5 >rec.txt 2>rec.err ) || fail "listen with a failing recording: $(cat rec.err)"
[ "$(grep -c "Errors occurred while writing WAV file" rec.err)" -eq 1 ] || fail "recording failure said: $(cat rec.err)"
python3 - rec.wav <<'PY' || fail "the failed recording is not a consistent WAV file"
import struct, sys, os
data = open(sys.argv[1], "rb").read()
riff, = struct.unpack_from("<I", data, 4)
size, = struct.unpack_from("<I", data, 40)
assert size > 0 and size == len(data) - 44 and riff == size + 36 and size % 1024 == 0, (len(data), riff, size)
PY
echo "ok: WAV recording write error"

# A WAV recording killed outright (a crash, a power loss): the header holds
# the sizes of all but at most its last second, and sox reads it that far.
"$ZERUN" listen "${A[@]}" --speed fast --record-wav killed.wav --seconds 60 >/dev/null 2>killed.err &
KILLED=$!; PIDS+=("$KILLED")
# Killed once its header tells more than two seconds.
declared_bytes() { od -An -tu4 -j40 -N4 killed.wav 2>/dev/null | tr -d ' '; }
wait_until 30 eval '[ "$(declared_bytes)" -gt 44100 ] 2>/dev/null' ||
  fail "the recording's header told no two seconds in 30 s: $(cat killed.err)"
kill -KILL "$KILLED"; wait "$KILLED" 2>/dev/null || true
bytes=$(stat -c %s killed.wav)
declared=$(soxi -s killed.wav) || fail "sox cannot read the killed recording"
read_back=$(sox killed.wav -t s16 - | wc -c) || fail "sox cannot read the killed recording"
written=$(((bytes - 44) / 2))
[ "$declared" -gt 0 ] && [ "$declared" -le "$written" ] && [ $((written - declared)) -le 11025 ] ||
  fail "killed recording: $written samples written, the header says $declared"
[ "$read_back" -eq $((2 * declared)) ] || fail "killed recording: sox read $read_back bytes of $((2 * declared))"
echo "ok: a killed WAV recording reads up to its last second ($declared of $written samples)"

if [ "$AUDIO" = pulse ]; then
  # A card chosen by name is unplugged during reception: one message, status
  # 1, and no quiet move to another device.
  M=$(pactl load-module module-null-sink sink_name=usbcard rate=11025 format=s16le channels=2 norewinds=1)
  "$ZERUN" listen "${A[@]}" --device usbcard.monitor --speed fast --seconds 60 >gone.txt 2>gone.err &
  LISTEN=$!; PIDS+=("$LISTEN")
  wait_recording "$LISTEN" || fail "listen did not start recording from the card: $(cat gone.err)"
  pactl unload-module "$M"
  for _ in $(seq 100); do kill -0 "$LISTEN" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$LISTEN" 2>/dev/null && fail "still listening 10 s after its card went"
  set +e; wait "$LISTEN"; rc=$?; set -e
  [ $rc -eq 1 ] && [ "$(grep -c "zerun: Audio input error: Reception has stopped: the sound device has gone away" gone.err)" -eq 1 ] ||
    fail "listen after its card went: exit $rc, $(cat gone.err)"
  echo "ok: a card that goes away"
fi

# The server goes away during reception (and, natively, during output): one
# message each, a prompt end with status 1, no hang.
"$ZERUN" listen "${A[@]}" --speed fast --seconds 60 >gone.txt 2>gone.err &
LISTEN=$!; PIDS+=("$LISTEN")
GONE=("$LISTEN")
if [ "$AUDIO" = pulse ]; then
  "$ZERUN" tone "${A[@]}" --frequency 800 --seconds 60 >tgone.txt 2>tgone.err &
  TONE=$!; PIDS+=("$TONE"); GONE+=("$TONE")
  wait_playing "$TONE" || fail "tone did not start playing: $(cat tgone.err)"
fi
wait_recording "$LISTEN" || fail "listen did not start recording: $(cat gone.err)"
kill "$PULSE_PID"; wait "$PULSE_PID" 2>/dev/null || true; PULSE_PID=""
for p in "${GONE[@]}"; do
  for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$p" 2>/dev/null && fail "still running 10 s after the server went away"
done
set +e; wait "$LISTEN"; rc=$?; set -e
[ $rc -eq 1 ] || fail "listen after the server went: exit $rc, $(cat gone.err)"
[ "$(grep -c "zerun: Audio input error: Reception has stopped: the sound .* has gone away" gone.err)" -eq 1 ] ||
  fail "listen after the server went said: $(cat gone.err)"
if [ "$AUDIO" = pulse ]; then
  set +e; wait "$TONE"; trc=$?; set -e
  [ $trc -eq 1 ] || fail "tone after the server went: exit $trc, $(cat tgone.err)"
  [ "$(grep -c "zerun: Audio output error: The output has stopped: the sound server has gone away" tgone.err)" -eq 1 ] ||
    fail "tone after the server went said: $(cat tgone.err)"
fi
echo "ok: a server that goes away"
source "$HERE/pulse_env.sh"

if [ -n "$STRESS" ]; then
  "$STRESS" --gtest_filter="*/$AUDIO" || fail "start/stop stress"
  echo "ok: start/stop stress"
fi
echo "all live tests passed ($AUDIO)"
