#!/usr/bin/env bash
# Periodic waterfall grabs of live reception through a real PulseAudio server
# with a null sink:
#   grab_test.sh ZERUN SCREENSHOT_DIR
# - a grab folder that cannot be made ends listen (status 1) before the sound
#   card opens;
# - listen --grab-every 0.1 writes grabs named for their UTC time, keeps
#   --grab-keep of them and removes none of the folder's other files, and a
#   watcher that reads the folder every 50 ms never sees a partial picture or
#   page;
# - the page, opened from the disk in headless Chromium, shows the latest
#   grab (screenshot kept) and a signal's markup and the caption's as text,
#   never as elements;
# - a grab that cannot be written (a file size limit) is told once, and
#   reception goes on.
set -euo pipefail
ZERUN=$(realpath "$1")
SHOTS=$(mkdir -p "$2" && realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/scratch.sh" grab
fail() { echo "FAIL: $*" >&2; exit 1; }

# A folder that cannot be made: said before any sound card is opened (there
# is no sound server here, which would be the message otherwise).
( export PULSE_SERVER=unix:$W/none PULSE_CLIENTCONFIG=$W/client.conf JACK_NO_START_SERVER=1
  echo "autospawn = no" > "$W/client.conf"
  touch "$W/afile"
  for dir in "$W/no/such" "$W/afile"; do
    set +e; timeout 20 "$ZERUN" listen --grab-dir "$dir" --seconds 2 >out.txt 2>err.txt; rc=$?; set -e
    [ $rc -eq 1 ] || fail "listen --grab-dir $dir: exit $rc: $(cat err.txt)"
    grep -q "grab folder $dir" err.txt || fail "listen --grab-dir $dir said: $(cat err.txt)"
    grep -q "Audio input error" err.txt && fail "the sound card was tried first: $(cat err.txt)"
  done
  true
)
echo "ok: a bad grab folder is refused before the sound card opens"

source "$HERE/pulse_env.sh"
"$ZERUN" encode '<B>X</B> & "Q"' --speed fast -o sig.wav 2>/dev/null
mkdir grabs
echo keep >grabs/notes.txt
echo keep >grabs/zerun-old.png
# A grab of an earlier run: the oldest of the folder's own, so it goes.
echo old >grabs/zerun-20200101-000000Z.png

# The watcher: every 50 ms, every picture and the page in the folder must be
# whole (a PNG to its IEND chunk, the page to its end).
python3 - grabs watch.log <<'PY' &
import os, sys, time
folder, log = sys.argv[1], sys.argv[2]
seen, bad = set(), []
end = time.time() + 120
while time.time() < end and not os.path.exists(os.path.join(folder, "..", "stop")):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        try:
            data = open(path, "rb").read()
        except FileNotFoundError:
            continue  # removed as the oldest between the listing and the read
        if name.endswith(".png") and name.startswith("zerun-2") and name != "zerun-20200101-000000Z.png":
            seen.add(name)
            if not (data.startswith(b"\x89PNG\r\n\x1a\n") and data.endswith(b"IEND\xaeB`\x82")):
                bad.append("%s (%d bytes)" % (name, len(data)))
        elif name == "index.html" and not data.endswith(b"</html>\n"):
            bad.append("index.html (%d bytes)" % len(data))
    time.sleep(0.05)
with open(log, "w") as f:
    f.write("seen %d\n" % len(seen))
    for b in bad:
        f.write("partial %s\n" % b)
PY
WATCH=$!; PIDS+=("$WATCH")

# The capture log (--trigger) shows the text as it is decoded: listen ends
# once the whole text is there, or after a minute.
"$ZERUN" listen --speed fast --grab-dir grabs --grab-every 0.1 --grab-keep 3 \
  --caption '<i>TEST</i> & "co"' --trigger '<B>' >listen.txt 2>listen.err &
LISTEN=$!; PIDS+=("$LISTEN")
wait_recording "$LISTEN" || fail "listen did not start recording: $(cat listen.err)"
wait_until 5 grep -qs "Next grab at" grabs/index.html || fail "no page at the start: $(cat listen.err)"
paplay -d testsink sig.wav
wait_until 60 grep -qsF '<B>X</B> & "Q"' Zerun.log || echo "the capture log holds: $(cat Zerun.log)" >&2
kill -TERM "$LISTEN"; wait "$LISTEN" || fail "listen ended with $?: $(cat listen.err)"
touch stop; wait "$WATCH"
[ "$(tr -d '\n' <listen.txt)" = '<B>X</B> & "Q"' ] || fail "listen decoded: $(cat listen.txt)"
grep -q partial watch.log && fail "a partial file was visible: $(cat watch.log)"
seen=$(sed -n 's/^seen //p' watch.log)
[ "$seen" -ge 6 ] || fail "only $seen grabs were seen in about 50 s"
# Three grabs left, named for their time; the other files untouched; no
# temporary file left.
ls grabs >left.txt
[ "$(grep -cE '^zerun-[0-9]{8}-[0-9]{6}Z\.png$' left.txt)" -eq 3 ] || fail "grabs left: $(cat left.txt)"
grep -q zerun-20200101 left.txt && fail "the oldest grab was kept"
[ "$(cat grabs/notes.txt grabs/zerun-old.png)" = "$(printf 'keep\nkeep')" ] || fail "other files changed"
grep -q '\.tmp$' <<<"$(ls -a grabs)" && fail "a temporary file was left: $(ls -a grabs)"
grep -q "waterfall grab" listen.err && fail "listen said: $(cat listen.err)"
echo "ok: $seen grabs, 3 kept, none ever partial"

# The page in a real browser, from the disk.
latest=$(grep -oE 'zerun-[0-9]{8}-[0-9]{6}Z\.png' grabs/index.html | sed -n 1p)
[ "$latest" = "$(grep -E '^zerun-2' left.txt | sort -r | sed -n 1p)" ] || fail "the page's first grab is $latest"
browse() {
  timeout 90 chromium --headless --disable-gpu --no-sandbox --hide-scrollbars \
    --user-data-dir="$W/chromium" "$@" "file://$W/grabs/index.html" 2>>chromium.log
}
browse --dump-dom >dom.html || fail "chromium: $(tail -5 chromium.log)"
browse --screenshot="$SHOTS/grab_page.png" --window-size=900,1500 >/dev/null ||
  fail "chromium: $(tail -5 chromium.log)"
cp "grabs/$latest" "$SHOTS/grab_latest.png"
python3 - dom.html <<'PY' || fail "the page's DOM: see above"
import sys
from html.parser import HTMLParser
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags, self.text, self.images = set(), "", []
    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag == "img":
            self.images.append(dict(attrs)["src"])
    def handle_data(self, data):
        self.text += data
p = Page()
p.feed(open(sys.argv[1]).read())
problems = []
for tag in ("b", "i", "script", "iframe", "object"):
    if tag in p.tags:
        problems.append("a <%s> element" % tag)
for text in ('<B>X</B> & "Q"', '<i>TEST</i> & "co"'):
    if text not in p.text:
        problems.append("no text %r" % text)
if len(p.images) != 3 or any("/" in src for src in p.images):
    problems.append("images %r" % p.images)
if problems:
    print("\n".join(problems))
    sys.exit(1)
PY
# The screenshot shows the latest grab: the waterfall's dark area fills a
# good part of the page.
dark=$(/usr/bin/convert "$SHOTS/grab_page.png" -fx '(r < 0.12 && b < 0.4) ? 1 : 0' -format '%[fx:mean]' info:)
python3 -c "import sys; sys.exit(0 if float('$dark') > 0.08 else 1)" ||
  fail "the page's screenshot shows no waterfall (dark part $dark)"
echo "ok: the page shows the latest grab and the markup as text (screenshot in $SHOTS)"

# A grab that cannot be written: told once, and reception goes on.
"$ZERUN" encode 'OK' --speed fast -o ok.wav 2>/dev/null
mkdir small
( ulimit -f 16
  exec "$ZERUN" listen --speed fast --grab-dir small --grab-every 0.05 --seconds 14 >small.txt 2>small.err ) &
SMALL=$!; PIDS+=("$SMALL")
wait_recording "$SMALL" || fail "listen did not start recording: $(cat small.err)"
paplay -d testsink ok.wav
wait "$SMALL" || fail "listen with a failing grab ended with $?: $(cat small.err)"
[ "$(grep -c "waterfall grab: cannot write small/zerun-.*: File too large; reception goes on" small.err)" -eq 1 ] ||
  fail "a failing grab said: $(cat small.err)"
[ "$(tr -d '\n' <small.txt)" = "OK" ] || fail "reception did not go on: $(cat small.txt)"
grep -qE '\.tmp$|^zerun-2' <<<"$(ls -a small)" && fail "a grab or temporary file was left: $(ls -a small)"
grep -q "Reception ended" small/index.html || fail "the page was not brought up to date"
echo "ok: a grab that cannot be written is told once, reception goes on"
