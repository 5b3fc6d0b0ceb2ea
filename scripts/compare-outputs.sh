#!/usr/bin/env bash
# Compares what two builds of zerun write for the same input, for a change
# that must not alter any result: the decoded text of every golden recording
# and of generated noisy signals with each decoder, the recordings made while
# decoding and played back, the capture logs, the waterfall pictures, the
# encoder's WAV files, and the band monitor's news (decode --band --json) of
# generated bands of several stations and of a noisy signal. Dates
# (recording headers, capture logs) are masked; the pictures are dated
# SOURCE_DATE_EPOCH.
#   scripts/compare-outputs.sh OLD_ZERUN NEW_ZERUN
# The bands are made once, for both builds, by tests/make_band: $MAKE_BAND,
# or build/tests/make_band of this tree (scripts/build.sh builds it).
# Prints the files that differ; exits 1 if any does.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 OLD_ZERUN NEW_ZERUN" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1") new=$(realpath "$2")
make_band=${MAKE_BAND:-$here/build/tests/make_band}
[ -x "$make_band" ] || { echo "$0: no make_band at $make_band (set MAKE_BAND)" >&2; exit 2; }
work=$(mktemp -d)
export SOURCE_DATE_EPOCH=1700000000
trap 'rm -rf "$work"' EXIT

# The bands, each a make_band table: Fast stations 40 Hz apart, Turbo, the
# lower sideband, a drifting one, a Normal Turbo one and a carrier; and a
# longer one with a Slow call, Normal stations (one drifting) and a carrier.
mkdir -p "$work/bands"
"$make_band" "$work/bands/several.wav" <<'TABLE' || exit 2
seconds 330
seed 4
signal fast - usb 600 -16 5 0 CQ CQ DE ZR1ABC ZR1ABC K
signal fast turbo usb 1100 -15 10 0 THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG
signal fast - lsb 1800 -2 0 0 TEST DE ZS6XYZ ZS6XYZ 73
signal fast - usb 2300 -15 20 0 QRL? DE ZR2AAA
signal fast - usb 2340 -15 0 0 ZR3BBB DE ZR4CCC GM
signal normal turbo usb 1400 -24 5 0 CQ DE ZS6NT K
signal fast - usb 900 -14 30 8 DRIFT DE ZR5DDD
carrier 1500 -10
TABLE
"$make_band" "$work/bands/slow.wav" <<'TABLE' || exit 2
seconds 1500
seed 9
signal slow - usb 1000 -30 20 0 CQ ZR9S
signal normal - lsb 1600 -26 100 0 CQ CQ DE ZS1NRM ZS1NRM K
signal normal - usb 2200 -25 400 1 TEST DE ZR7AB
signal fast turbo lsb 700 -12 600 0 QRZ DE ZR8QQ
carrier 1300 -5
TABLE

band() {  # band ZERUN WAV NAME: the band monitor's news of a file
  "$1" decode "$2" --band --json >"$3-band.txt" 2>"$3-band.err" </dev/null
  echo "status $?" >>"$3-band.txt"
}

run() {  # run ZERUN OUTDIR
  local z=$1 out=$2
  mkdir -p "$out" && cd "$out" || exit 2
  for f in "$here"/tests/data/recordings/*.zer "$here"/data/sample-fast.zer; do
    for d in native alternate sequence; do
      local b; b=$(basename "$f" .zer)-$d
      "$z" decode "$f" --decoder $d --waterfall "$b.png" >"$b.txt" 2>"$b.err" </dev/null
      echo "status $?" >>"$b.txt"
    done
  done
  while read -r name snr opts; do
    # shellcheck disable=SC2086
    "$z" encode "THE QUICK BROWN FOX 0123456789 <>&\"' CQ DE TEST" $opts --snr "$snr" --seed 11 \
      -o "$name.wav" 2>"$name.encode" </dev/null
    for d in native alternate sequence; do
      # shellcheck disable=SC2086
      "$z" decode "$name.wav" $opts --decoder $d --record-zer "$name-$d.zer" \
        --waterfall "$name-$d.png" --trigger CQ >"$name-$d.txt" 2>"$name-$d.err" </dev/null
      echo "status $?" >>"$name-$d.txt"
      [ -f Zerun.log ] && sed 's/triggered on .* by/triggered on DATE by/' Zerun.log >"$name-$d.log" &&
        rm Zerun.log
      "$z" decode "$name-$d.zer" --decoder $d 2>&1 </dev/null | sed 's/Recorded on .*/Recorded on DATE/' \
        >"$name-$d-replay.txt"
      # The header's date: bytes 13 to 36 of each segment header (a decoder
      # that refuses the speed records nothing).
      [ -f "$name-$d.zer" ] || continue
      python3 - "$name-$d.zer" <<'PY'
import sys
p = sys.argv[1]; b = bytearray(open(p, 'rb').read()); i = b.find(b'ZerData ')
while i >= 0:
    b[i + 12:i + 36] = b'D' * 24; i = b.find(b'ZerData ', i + 1)
open(p, 'wb').write(b)
PY
    done
    [ "$name" = fast ] && band "$z" "$name.wav" "$name"
  done <<'CASES'
fast -18 --speed=fast
fastturbo -15 --speed=fast --turbo
fastlsb -18 --speed=fast --lsb
normal -27 --speed=normal
fastoff -18 --speed=fast --center=830
CASES
  for f in "$work"/bands/*.wav; do band "$z" "$f" "$(basename "$f" .wav)"; done
}

(run "$old" "$work/old")
(run "$new" "$work/new")
if diff -rq "$work/old" "$work/new"; then
  echo "identical: $(find "$work/new" -type f | wc -l) files"
else
  exit 1
fi
