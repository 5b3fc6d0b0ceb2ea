#!/usr/bin/env bash
# The station from a browser, end to end: "zerun serve" receiving from a
# test sound server, keying Hamlib's dummy rig (rigctld on a free loopback
# port, its dial at 473400 Hz USB) and sending its tone to the radio's sound
# card, serves its page on a free loopback port; tests/web/page_test.js
# drives the page in Chromium while a band of two stations (one sending
# markup) is played in. The stored password is a hash, and SIGTERM ends the
# server in order.
#   web_test.sh ZERUN MAKE_BAND SCREENSHOTS_DIR
set -euo pipefail
ZERUN=$(realpath "$1")
MAKE_BAND=$(realpath "$2")
SHOTS=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
NODE_DIR=$(cd "$HERE/../web" && pwd)
for tool in rigctld rigctl node /usr/bin/chromium; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -d "$NODE_DIR/node_modules/puppeteer-core" ] ||
  { echo "SKIP: puppeteer-core is not installed (scripts/install-deps.sh --test)"; exit 77; }
source "$HERE/scratch.sh" web
fail() { echo "FAIL: $*" >&2; exit 1; }
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
mkdir -p "$SHOTS"

source "$HERE/pulse_env.sh"
port=$(free_port)
rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" </dev/null >rigctld.log 2>&1 &
PIDS+=("$!")
RIG=127.0.0.1:$port
for _ in $(seq 100); do rigctl -m 2 -r "$RIG" F 473400 >/dev/null 2>&1 && break; sleep 0.05; done
rigctl -m 2 -r "$RIG" M USB 2400 >/dev/null || fail "rigctld did not start: $(cat rigctld.log)"

"$MAKE_BAND" band.wav <<'TABLE'
seconds 70
seed 5
signal fast - usb 800 -10 2 0 CQ CQ DE ZR1ABC ZR1ABC K
signal fast - usb 860 -10 4 0 CQ DE ZS6XYZ <B>HI</B> ZS6XYZ K
TABLE

password="station on the roof"
printf '%s\n' "$password" | "$ZERUN" serve --set-password --password-file pw 2>setpw.err ||
  fail "--set-password: $(cat setpw.err)"
grep -q "$password" pw && fail "the password is stored as it is"
grep -q '^\$argon2id\$' pw || fail "the stored password is not an Argon2id hash: $(cat pw)"

web=$(free_port)
"$ZERUN" serve --listen "127.0.0.1:$web" --password-file pw --speed fast --center 830 \
  --rig 2 --rig-port "$RIG" --port audio --tx-device radiocard --tx-center 1500 \
  >serve.out 2>serve.err &
SERVE=$!; PIDS+=("$SERVE")
wait_recording "$SERVE" || fail "serve did not start recording: $(cat serve.err)"

node "$NODE_DIR/page_test.js" "http://127.0.0.1:$web/" "$W/band.wav" "$RIG" "$password" "$SHOTS" ||
  { echo "--- serve's log:"; cat serve.err; fail "the page test"; }
grep -q "has not been heard for 15 s" serve.err || fail "serve did not say why the transmission ended"

kill -TERM "$SERVE"
wait "$SERVE" || fail "serve ended with $? on SIGTERM: $(cat serve.err)"
echo "ok: serve ended in order on SIGTERM"

# Over TLS: the page, and a session cookie that is only sent back over TLS.
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 \
  -keyout key.pem -out cert.pem >/dev/null 2>&1 || fail "openssl could not make a certificate"
tls=$(free_port)
"$ZERUN" serve --listen "127.0.0.1:$tls" --password-file pw --cert cert.pem --key key.pem \
  --play band.wav --seconds 60 >tls.out 2>tls.err &
TLS=$!; PIDS+=("$TLS")
/usr/bin/python3 - "$tls" "$password" <<'PY' || fail "TLS: $(cat tls.err)"
import json, ssl, sys, time, urllib.request
port, password = sys.argv[1], sys.argv[2]
ctx = ssl.create_default_context(cafile="cert.pem")
ctx.check_hostname = False
base = f"https://127.0.0.1:{port}"
for _ in range(100):
    try:
        page = urllib.request.urlopen(base + "/", context=ctx, timeout=5)
        break
    except OSError:
        time.sleep(0.1)
assert page.status == 200 and b"<!DOCTYPE html>" in page.read(), "the page over TLS"
req = urllib.request.Request(base + "/api/login", data=json.dumps({"password": password}).encode(),
                             headers={"Content-Type": "application/json", "Origin": base})
cookie = urllib.request.urlopen(req, context=ctx, timeout=10).headers["Set-Cookie"]
assert "Secure" in cookie and "HttpOnly" in cookie, cookie
print("ok: the page and the login over TLS; the cookie is Secure")
PY
kill -TERM "$TLS"; wait "$TLS" || fail "serve over TLS ended with $?: $(cat tls.err)"
