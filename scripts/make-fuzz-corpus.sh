#!/usr/bin/env bash
# Makes the seed corpus of the fuzz targets with the zerun tools and sox:
#   scripts/make-fuzz-corpus.sh ZERUN OUTDIR
# OUTDIR/wav: a few blocks of signal at every speed, 16-bit, 8-bit, 8-bit
# stereo, a long format chunk, odd-sized chunks with their pad bytes, an
# extensible PCM file, and formats that are refused (22050 Hz, stereo 16-bit,
# mu-law, 24-bit).
# OUTDIR/zer: recordings made at every speed, recordings of several segments
# (also of mixed speeds), a header alone, a header of another length, and a
# damaged sample.
set -euo pipefail
ZERUN=$(realpath "$1")
rm -rf "$2"
mkdir -p "$2/wav" "$2/zer"
OUT=$(realpath "$2")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# COUNT bytes of FILE from byte OFFSET (0 the first): one reader of the file,
# so no pipe whose reader stops early can kill its writer.
bytes() { # FILE OFFSET COUNT
  dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" bs=4096 status=none
}
le32() { # the 4 little-endian bytes of $1, as printf escapes
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}

for speed in slow normal fast; do
  case $speed in slow) block=2048 ;; normal) block=1024 ;; fast) block=512 ;; esac
  "$ZERUN" encode "CQ" --speed "$speed" --turbo -o "$T/full.wav"
  # Three blocks of this speed and a part of a fourth.
  sox -q "$T/full.wav" "$OUT/wav/$speed.wav" trim 0 $((3 * block + 100))s
  # Three blocks read nothing, which decode tells with status 1.
  status=0
  (cd "$T" && "$ZERUN" decode "$OUT/wav/$speed.wav" --speed "$speed" \
     --record-zer "$OUT/zer/$speed.zer" >/dev/null 2>&1) || status=$?
  [ "$status" -le 1 ] || { echo "decode of $speed.wav failed with status $status" >&2; exit 1; }
done
W=$OUT/wav/normal.wav
sox -q "$W" -b 8 -e unsigned-integer "$OUT/wav/u8.wav"
sox -q "$W" -b 8 -e unsigned-integer -c 2 "$OUT/wav/u8-stereo.wav"
sox -q "$W" -r 22050 "$OUT/wav/r22050.wav"
sox -q "$W" -c 2 "$OUT/wav/s16-stereo.wav"
sox -q "$W" -e mu-law "$OUT/wav/mulaw.wav"
sox -q "$W" -b 24 "$OUT/wav/s24.wav"

# The same samples behind other chunk layouts, from the 44-byte header on.
head -c 36 "$W" >"$T/head"
tail -c +37 "$W" >"$T/data"        # "data", its size and the samples
head -c 16 "$W" >"$T/riff"         # RIFF, size, WAVE, "fmt "
bytes "$W" 20 16 >"$T/fmt"         # the 16 format bytes
{ cat "$T/head"; printf "LIST$(le32 5)INFOa\\0"; printf "junk$(le32 3)xyz\\0"; cat "$T/data"; } \
  >"$OUT/wav/odd-chunks.wav"
{ cat "$T/riff"; printf "$(le32 18)"; cat "$T/fmt"; printf '\0\0'; cat "$T/data"; } \
  >"$OUT/wav/fmt18.wav"
{ cat "$T/riff"; printf "$(le32 40)\\xfe\\xff"; tail -c +3 "$T/fmt";
  printf "\\x16\\0\\x10\\0$(le32 4)\\x01\\0\\0\\0\\0\\0\\x10\\0\\x80\\0\\0\\xaa\\0\\x38\\x9b\\x71"; cat "$T/data"; } \
  >"$OUT/wav/extensible.wav"

# Recordings: segments are what a retune leaves, a header and its records.
Z=$OUT/zer
cat "$Z/normal.zer" "$Z/normal.zer" >"$Z/segments.zer"
cat "$Z/fast.zer" "$Z/slow.zer" "$Z/normal.zer" >"$Z/mixed-speeds.zer"
head -c 68 "$Z/normal.zer" >"$Z/header-only.zer"
{ head -c 8 "$Z/normal.zer"; printf 0100; bytes "$Z/normal.zer" 12 56; printf '%032d' 0;
  tail -c +69 "$Z/normal.zer"; } >"$Z/length-100.zer"
{ printf 'ZerData 0036%24s' ''; printf '\0\0\0\0\0\0\xf8\x7f'; head -c 504 /dev/zero; } >"$Z/nan.zer"
echo "seeds: $(ls "$OUT/wav" | wc -l) WAV files, $(ls "$OUT/zer" | wc -l) recordings in $OUT"
