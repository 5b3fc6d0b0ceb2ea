# Sourced by the live tests: starts a PulseAudio server with two null sinks
# at 11025 Hz under a folder of the run (testsink, the default, and
# radiocard, which stands in for a radio's USB sound card), exports what
# makes zerun, PortAudio (through ALSA's pulse plugin) and the pa* tools reach
# it, and leaves its process id in PULSE_PID for the caller to end; with
# wait_recording (below) for what records from it. Needs $W, a scratch folder.
mkdir -p "$W/home" "$W/xdg" "$W/pulse"
chmod 700 "$W/xdg"
export HOME=$W/home XDG_RUNTIME_DIR=$W/xdg PULSE_RUNTIME_PATH=$W/pulse
export PULSE_SERVER=unix:$W/pulse/native JACK_NO_START_SERVER=1
cat > "$W/pulse/test.pa" <<PA
load-module module-null-sink sink_name=testsink rate=11025 format=s16le channels=2 norewinds=1
load-module module-null-sink sink_name=radiocard rate=11025 format=s16le channels=2 norewinds=1 sink_properties=device.description=Radio_USB_codec
load-module module-native-protocol-unix auth-anonymous=1 socket=$W/pulse/native
set-default-sink testsink
set-default-source testsink.monitor
PA
# No shared memory: the audio goes over the socket (a few kB/s here), which
# keeps clear of the server's memfd block bookkeeping; that aborted the server
# once with "Cannot send block reference with non-registered memfd ID" while
# four live tests ran at once.
pulseaudio -n -F "$W/pulse/test.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disable-shm=yes --log-target=file:"$W/pulse/pa.log" </dev/null >/dev/null 2>&1 &
PULSE_PID=$!
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || { echo "the sound server did not start" >&2; exit 1; }

# wait_recording PID: waits until the process PID records from the server (a
# source output of that process, not corked), so that what is played from
# then on reaches it; a fixed sleep is not enough on a loaded machine.
# wait_playing PID: the same for a process playing into it (a sink input).
# Each returns 1 if PID ends first or 20 s go by.
wait_stream() {
  for _ in $(seq 400); do
    pactl list "$1" 2>/dev/null | awk -v pid="$2" '
      /^(Source Output|Sink Input) #/ { corked = "" }
      /Corked:/ { corked = $2 }
      $0 ~ "application.process.id = \"" pid "\"" && corked == "no" { found = 1 }
      END { exit !found }' && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
wait_recording() { wait_stream source-outputs "$1"; }
wait_playing() { wait_stream sink-inputs "$1"; }

# wait_sound_ended FILE.wav: waits until a recording that parec is writing
# holds a sound and then at least half a second of silence after it (what
# was played has reached the recording whole); 1 after 30 s.
wait_sound_ended() {
  python3 - "$1" <<'PY'
import array, sys, time
path, end = sys.argv[1], time.monotonic() + 30
while time.monotonic() < end:
    try:
        data = open(path, "rb").read()
    except FileNotFoundError:
        data = b""
    at = data.find(b"data")
    if at >= 0:
        body = data[at + 8:]
        samples = array.array("h", body[:len(body) // 4 * 4])
        # Stereo frames at 11025 Hz: half a second is 11025 samples.
        last = next((i for i in range(len(samples) - 1, -1, -1) if abs(samples[i]) > 100), None)
        if last is not None and len(samples) - last >= 11025:
            sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
PY
}
