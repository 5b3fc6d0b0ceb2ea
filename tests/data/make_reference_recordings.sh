#!/usr/bin/env bash
# Makes the reference recordings in tests/data/recordings/: for each case a
# signal written by "zerun encode" (with noise from a fixed seed) is decoded
# by "zerun decode" while it records the decimated baseband; the recording
# and the text sent are kept. The test suite decodes every recording again
# and must get that text back exactly.
#   tests/data/make_reference_recordings.sh [path/to/zerun]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zerun=${1:-$here/../../build/app/zerun}
out=$here/recordings
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
: >"$out/cases.tsv.new"
# name, options shared by encode and decode, text
while IFS='|' read -r name opts text; do
  [ -z "$name" ] && continue
  # shellcheck disable=SC2086
  "$zerun" encode "$text" $opts --snr -10 --seed 7 -o "$tmp/$name.wav" 2>/dev/null
  rm -f "$out/$name.zer"
  # shellcheck disable=SC2086
  got=$("$zerun" decode "$tmp/$name.wav" $opts --record-zer "$out/$name.zer" | tr -d '\n')
  [ "$got" = "$text" ] || { echo "$name: decoded \"$got\", sent \"$text\"" >&2; exit 1; }
  printf '%s\t%s\t%s\n' "$name" "$opts" "$text" >>"$out/cases.tsv.new"
done <<'CASES'
slow|--speed slow|ZS 73
normal|--speed normal|CQ DE
fast|--speed fast|DE TEST
fast-turbo|--speed fast --turbo|599 TU
fast-lsb|--speed fast --lsb|LSB 73
CASES
mv "$out/cases.tsv.new" "$out/cases.tsv"
ls -l "$out"
