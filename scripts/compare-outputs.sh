#!/usr/bin/env bash
# Compares what two builds of zerun write for the same input, for a change
# that must not alter any result: the decoded text of every golden recording
# and of generated noisy signals with each decoder, the recordings made while
# decoding and played back, the capture logs, the waterfall pictures and the
# encoder's WAV files. Dates (recording headers, capture logs) are masked;
# the pictures are dated SOURCE_DATE_EPOCH.
#   scripts/compare-outputs.sh OLD_ZERUN NEW_ZERUN
# Prints the files that differ; exits 1 if any does.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 OLD_ZERUN NEW_ZERUN" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1") new=$(realpath "$2")
work=$(mktemp -d)
export SOURCE_DATE_EPOCH=1700000000
trap 'rm -rf "$work"' EXIT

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
  done <<'CASES'
fast -18 --speed=fast
fastturbo -15 --speed=fast --turbo
fastlsb -18 --speed=fast --lsb
normal -27 --speed=normal
fastoff -18 --speed=fast --center=830
CASES
}

(run "$old" "$work/old")
(run "$new" "$work/new")
if diff -rq "$work/old" "$work/new"; then
  echo "identical: $(find "$work/new" -type f | wc -l) files"
else
  exit 1
fi
