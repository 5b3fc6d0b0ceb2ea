#!/usr/bin/env bash
# The desktop program end to end, on a real X server (Xvfb) and a real sound
# server, driven with the mouse and keyboard as a user would:
#   window_test.sh ZERUN [SCREENSHOT_DIR]
# - "zerun --play FILE" opens the window and decodes: the waterfall moves,
#   the text rows fill, the window ends in standby;
# - the quit picture ends the program and the settings are stored;
# - settings read at the next start (audio out, Fast, the chosen output)
#   carry a text typed into the entry area onto the air with the Tx button,
#   and "zerun decode" reads it back from the sound server's recording.
set -euo pipefail
ZERUN=$(realpath "$1")
SHOTS=${2:-}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/scratch.sh" win
fail() {
  echo "FAIL: $*" >&2
  [ -f "$W/win.err" ] && sed 's/^/  window: /' "$W/win.err" >&2
  exit 1
}
source "$HERE/pulse_env.sh"
export XDG_CONFIG_HOME=$W/config
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
INI=$XDG_CONFIG_HOME/Zerun/Zerun.ini

# An X server of our own on a free display.
exec 3>"$W/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp </dev/null >xvfb.log 2>&1 &
XVFB=$!
PIDS+=("$XVFB")
for _ in $(seq 100); do [ -s "$W/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$W/display")
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png" 2>/dev/null || true; }
# The checksum of a part of the window: WxH+X+Y in window coordinates.
region_sum() {
  import -window "$WID" -crop "$1" rgb:- 2>/dev/null | md5sum | cut -c1-32
}
start_window() {
  kill -0 "$XVFB" 2>/dev/null || fail "the X server has ended; its log: $(tail -n 5 xvfb.log)"
  "$ZERUN" "$@" >win.out 2>win.err &
  WIN=$!
  PIDS+=("$WIN")
  WID=
  for _ in $(seq 200); do
    WID=$(xdotool search --onlyvisible --name '^Zerun$' 2>/dev/null | sed -n 1p) && [ -n "$WID" ] && break
    kill -0 "$WIN" 2>/dev/null || fail "the program ended at start"
    sleep 0.05
  done
  [ -n "$WID" ] || fail "no window named Zerun appeared"
  xdotool windowfocus "$WID" 2>/dev/null || true
}
click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }
# Quits with the quit picture; the program must end by itself.
quit_window() {
  click 584 19
  for _ in $(seq 100); do kill -0 "$WIN" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$WIN" 2>/dev/null && fail "the quit picture did not end the program"
  wait "$WIN" || fail "the program ended with status $?"
}

# Settings as a user leaves them: audio out at Fast, into "radiocard".
mkdir -p "$(dirname "$INI")"
python3 - "$INI" <<'PY'
import struct, sys
rec = struct.pack('<iiifffiiiB3xiff', 5, 0, 0, 800.0, 800.0, 1.0, 0, 0, 0, 0, 2, 0.0, 1.0)
assert len(rec) == 52
esc = ''.join('\\x%x' % b for b in rec)
with open(sys.argv[1], 'w') as f:
    f.write('[General]\nAudio_Backend=pulse\nAudio_Input=\nAudio_Output=radiocard\n')
    f.write('Config_Last_Used=@ByteArray(%s)\nVersion=Version 099c\n' % esc)
PY

# --- zerun --play: a WAV of some length, so the waterfall can be seen moving.
"$ZERUN" encode "CQ CQ DE ZERUN ZERUN PSE K" --speed fast --snr -5 -o cq.wav 2>/dev/null
start_window --play cq.wav
sums=()
for _ in $(seq 40); do
  sums+=("$(region_sum 256x34+334+355)")
  [ ${#sums[@]} -eq 8 ] && shot window_playing
  sleep 0.1
done
moving=$(printf '%s\n' "${sums[@]}" | sort -u | wc -l)
[ "$moving" -ge 3 ] || fail "the waterfall showed $moving different pictures during playback"
echo "ok: --play shows a moving waterfall ($moving pictures in 4 s)"
# The playback ends (the waterfall stops changing: it is hidden in standby).
prev=; same=0
for _ in $(seq 300); do
  cur=$(region_sum 256x34+334+355)
  if [ "$cur" = "$prev" ]; then
    same=$((same + 1))
    [ $same -ge 5 ] && break
  else
    same=0
  fi
  prev=$cur
  sleep 0.2
done
shot window_decoded
rows=$(region_sum 563x20+26+71)
empty=$(region_sum 563x20+26+251)
[ "$rows" != "$empty" ] || fail "the first text row is as empty as the last after the playback"
echo "ok: the text rows hold the decode"
quit_window
grep -q '^Version=Version 099c$' "$INI" || fail "no version in the stored settings"
grep -q '^Config_Last_Used=@ByteArray(' "$INI" || fail "no settings record stored"
echo "ok: the quit picture ends the program and stores the settings"

# What the I channel of the recording parec is writing (iq.wav) decodes to
# so far, at Fast, the recording also left as i.wav.
decoded() {
  python3 - iq.wav i.wav <<'PY'
import array, sys, wave
data = open(sys.argv[1], "rb").read()
at = data.find(b"data")
body = array.array("h", data[at + 8:][:(len(data) - at - 8) // 4 * 4] if at >= 0 else b"")
with wave.open(sys.argv[2], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(11025)
    w.writeframes(body[0::2].tobytes())
PY
  "$ZERUN" decode i.wav --speed fast 2>/dev/null | tr -d '\n'
}
# (A decode takes a while: one a second is enough.)
decodes_to() { [ "$(decoded)" = "$1" ] || { sleep 1; return 1; }; }

# --- The next start reads the settings back: a text typed and sent with Tx
# goes out at Fast through the chosen output.
# One more try when the first fails: on a loaded machine the sound server can
# leave a gap in the recording. A real fault fails both.
air_once() {
  start_window
  shot window_started_fast
  parec -d radiocard.monitor --rate=11025 --channels=2 --format=s16le --file-format=wav iq.wav &
  REC=$!
  PIDS+=("$REC")
  wait_recording "$REC" || fail "parec did not start recording"
  xdotool type --window "$WID" --delay 50 "tu 73"
  click 160 373  # Tx
  wait_playing "$WIN" || fail "Tx sent nothing to the sound server"
  shot window_transmitting
  # The window idles on after the text: StdBy once the recording so far
  # decodes to it (or after two minutes).
  wait_until 120 decodes_to "TU 73" || true
  click 112 373  # StdBy
  wait_sound_ended iq.wav || echo "the recording holds no end of the transmission" >&2
  kill -INT "$REC"
  wait "$REC" 2>/dev/null || true
  quit_window
  got=$(decoded)
  [ -n "$SHOTS" ] && cp i.wav "$SHOTS/window_transmit_i.wav"
  [ "$got" = "TU 73" ]
}
if ! air_once; then
  echo "retrying on air: typed \"tu 73\", the recording decoded to \"$got\"" >&2
  air_once || fail "typed \"tu 73\" and sent it; the recording decodes to \"$got\""
fi
echo "ok: the stored settings carry a typed text onto the air through the chosen output"
