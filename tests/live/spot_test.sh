#!/usr/bin/env bash
# Spots of live reception: a band of three stations played into the test
# sound server is read by "zerun listen --band --spot" with a fixed dial
# (USB at 473400 Hz) and reported to a collector on a loopback UDP socket,
# which decodes the IPFIX with a reader this project did not write
# (tests/spot_collector.py, Debian's python3-ipfix). The two stations heard
# calling twice are spotted at their radio frequency and SNR, the one heard
# once is not, the messages hold the templates, their lengths agree, and
# all come from one source port. The run ends by SIGTERM, and what is
# pending goes out then. Beside it, a second listen reports to a server the
# kernel refuses to send to: the failure is said once and no block is lost.
#   spot_test.sh ZERUN MAKE_BAND COLLECTOR
set -euo pipefail
ZERUN=$(realpath "$1")
MAKE_BAND=$(realpath "$2")
COLLECTOR=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/scratch.sh" spot
fail() { echo "FAIL: $*" >&2; exit 1; }
/usr/bin/python3 -c 'import ipfix' 2>/dev/null || { echo "python3-ipfix is not installed"; exit 77; }

source "$HERE/pulse_env.sh"
"$COLLECTOR" collector.txt &
PIDS+=("$!")
for _ in $(seq 100); do [ -s collector.txt ] && break; sleep 0.05; done
port=$(awk -F'\t' '$1 == "port" { print $2 }' collector.txt)
[ -n "$port" ] || fail "the collector did not start"

"$MAKE_BAND" band.wav <<'TABLE'
seconds 75
seed 3
signal fast turbo usb 800 -12 2 0 CQ CQ DE ZR1ABC ZR1ABC K
signal fast turbo usb 1500 -14 4 0 QRL? DE ZS6XYZ ZS6XYZ K
signal fast - usb 2200 -12 0 0 TEST DE ZR2LIVE
TABLE

spot=(--band --dial 473400 --spot ZS1OWN --locator KF05 --antenna "loop on the roof")
"$ZERUN" listen "${spot[@]}" --spot-server "127.0.0.1:$port" >band.txt 2>listen.err &
LISTEN=$!; PIDS+=("$LISTEN")
"$ZERUN" listen "${spot[@]}" --spot-server 255.255.255.255:4739 --seconds 90 --stats \
  >refused.txt 2>refused.err &
REFUSED=$!; PIDS+=("$REFUSED")
wait_recording "$LISTEN" || fail "listen --spot did not start recording: $(cat listen.err)"
wait_recording "$REFUSED" || fail "the second listen did not start recording: $(cat refused.err)"
paplay -d testsink band.wav
# The end comes once every station's text is out (then the spots of the
# two heard calling twice are pending), or after two minutes.
/usr/bin/python3 - <<'PY' || fail "the stations were not all read: $(cat band.txt listen.err)"
import re, time
want = {474200: "CQ CQ DE ZR1ABC ZR1ABC K", 474900: "QRL? DE ZS6XYZ ZS6XYZ K", 475600: "TEST DE ZR2LIVE"}
deadline = time.monotonic() + 120
while True:
    texts = dict.fromkeys(want, "")
    for line in open("band.txt"):
        m = re.match(r"^\S+\s+([\d.]+) Hz\s+\S+ dB  .{12}  (.*)$", line.rstrip("\n"))
        for hz in want:
            if m and abs(float(m.group(1)) - hz) < 2.5:
                texts[hz] += m.group(2)
    if all(want[hz] in texts[hz] for hz in want):
        break
    if time.monotonic() > deadline:
        raise SystemExit("read so far: %r" % texts)
    time.sleep(0.2)
PY
kill -TERM "$LISTEN"
wait "$LISTEN" || fail "listen --spot ended with $? on SIGTERM: $(cat listen.err)"
wait "$REFUSED" || fail "the second listen ended with $?: $(cat refused.err)"
for _ in $(seq 100); do grep -q '^message' collector.txt && break; sleep 0.05; done
cat listen.err

/usr/bin/python3 - <<'PY' || fail "$(cat collector.txt)"
messages, receivers, senders = [], [], {}
for line in open("collector.txt"):
    kind, *fields = line.rstrip("\n").split("\t")
    f = dict(x.split("=", 1) for x in fields if "=" in x)
    assert kind != "error", line
    if kind == "message":
        messages.append(f)
    elif kind == "receiver":
        receivers.append(f)
    elif kind == "sender":
        assert f["call"] not in senders, ("spotted twice", line)
        senders[f["call"]] = f
assert messages, "no message came"
for m in messages:
    assert m["length"] == m["bytes"] == m["sets"], m
assert len({m["from"] for m in messages}) == 1, messages
assert messages[0]["templates"], messages[0]
assert all(r == {"call": "ZS1OWN", "locator": "KF05", "software": r["software"],
                 "antenna": "loop on the roof"} for r in receivers), receivers
assert receivers[0]["software"].startswith("Zerun "), receivers
assert set(senders) == {"ZR1ABC", "ZS6XYZ"}, senders
for call, freq, snr in (("ZR1ABC", 474200, -12), ("ZS6XYZ", 474900, -14)):
    s = senders[call]
    assert abs(int(s["freq"]) - freq) <= 2, s
    assert abs(int(s["snr"]) - snr) <= 3, s
    assert s["mode"] == "ZERUN" and s["source"] == "1", s
print("ok: %d message(s) from one port: %s" % (len(messages),
      ", ".join("%s at %s Hz, %s dB" % (c, s["freq"], s["snr"]) for c, s in sorted(senders.items()))))
PY

grep -q "2 spots sent to 127.0.0.1:$port" listen.err || fail "listen did not count its spots: $(cat listen.err)"
n=$(grep -c "cannot send spots to 255.255.255.255:4739" refused.err || true)
[ "$n" = 1 ] || fail "the refused server's failure was said $n times: $(cat refused.err)"
grep -q " 0 dropped by processing, 0 lost" refused.err || fail "blocks were lost: $(cat refused.err)"
grep -q "0 spots sent to 255.255.255.255:4739" refused.err || fail "$(cat refused.err)"
echo "ok: a server that refuses the reports: said once, every block kept"
