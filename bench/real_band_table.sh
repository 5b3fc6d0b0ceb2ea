#!/usr/bin/env bash
# The character error rate of the native and sequence decoders at one SNR per
# real-band row: the 67-character sentence, SEEDS noise seeds (default 5) a
# row, the same files decoded by this build and, with BEFORE=PATH, by an older
# one (its sequence decoder only: the native decoder is the same code). A quick
# before-and-after beside the crossings of real_band.sh.
#
#   BEFORE=path/to/old/zerun bench/real_band_table.sh [SEEDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tool=$root/bench/benchtool.py
seeds=${1:-5}
zerun=${ZERUN_BENCH_ZERUN:-$root/build/app/zerun}
before=${BEFORE:-}
mkdir -p bench/out
work=$(mktemp -d bench/out/table.XXXXXX)
trap 'rm -rf "$work"' EXIT
text="THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 CQ DE ZERUN"
printf '%s' "$text" >"$work/sent.txt"
fstep=$(python3 -c "print(3 * 11025 / 512 / 32)")
nstep=$(python3 -c "print(3 * 11025 / 512 / 256)")
hz() { python3 -c "print(round($1, 4))"; }

# name | speed | SNR | encode options
rows=(
  "Fast -21 dB, on tune|fast|-21|"
  "Fast -21 dB, 2 Hz off (one tone step)|fast|-21|--offset 2"
  "Fast -21 dB, 4 Hz off|fast|-21|--offset 4"
  "Fast -21 dB, 3 Hz below|fast|-21|--offset -3"
  "Fast -24 dB, 8 steps off|fast|-24|--offset $(hz "8 * $fstep")"
  "Fast -24 dB, 500 ppm fast, 4.4 steps off|fast|-24|--clock-ppm 500 --offset $(hz "4.4 * $fstep")"
  "Normal -30 dB, on tune|normal|-30|"
  "Normal -30 dB, 0.2 Hz off|normal|-30|--offset 0.2"
  "Normal -30 dB, 0.5 Hz off|normal|-30|--offset 0.5"
  "Normal -30 dB, 1 Hz off|normal|-30|--offset 1"
  "Normal -30 dB, 300 ppm fast|normal|-30|--clock-ppm 300"
  "Normal -33 dB, 500 ppm slow, 2 Hz off|normal|-33|--clock-ppm -500 --offset 2"
  "Fast -20 dB, carrier 0 dB, 1 Hz above centre|fast|-20|--carrier 801 --carrier-level 0"
  "Fast -20 dB, carrier 0 dB on the idle tone|fast|-20|--carrier 800 --carrier-level 0"
  "Fast -10 dB, carrier +10 dB, 5 Hz above|fast|-10|--carrier 805 --carrier-level 10"
  "Fast -20 dB, carrier -6 dB|fast|-20|--carrier 801 --carrier-level -6"
  "Fast -23 dB, carrier 0 dB on a tone (3 steps up)|fast|-23|--carrier $(hz "800 + 3 * $fstep") --carrier-level 0"
  "Fast -20 dB, carrier +10 dB between tones|fast|-20|--carrier $(hz "800 + 2.5 * $fstep") --carrier-level 10"
  "Fast -23 dB, five 30 dB crashes a second|fast|-23|--impulses 5"
  "Fast -21 dB, fading over 10 s|fast|-21|--fading 10"
)
printf '# %s; %d seeds a row; CER %% of the 67-character sentence\n' "$(date -u +%F)" "$seeds"
printf '%-52s %8s %10s %10s\n' "signal" native sequence "${before:+before}"
for row in "${rows[@]}"; do
  IFS='|' read -r name speed snr opts <<<"$row"
  declare -A err=([native]=0 [sequence]=0 [before]=0)
  for ((s = 1; s <= seeds; s++)); do
    # shellcheck disable=SC2086
    "$zerun" encode "$text" --speed "$speed" --snr "$snr" --seed "$s" $opts -o "$work/p.wav" 2>/dev/null
    for dec in native sequence before; do
      bin=$zerun decoder=$dec
      if [ "$dec" = before ]; then
        [ -n "$before" ] || continue
        bin=$before decoder=sequence
      fi
      "$bin" decode "$work/p.wav" --speed "$speed" --decoder "$decoder" >"$work/got.txt" 2>/dev/null || true
      read -r d _ < <(python3 "$tool" cer "$work/sent.txt" "$work/got.txt")
      err[$dec]=$((err[$dec] + d))
    done
  done
  total=$((seeds * ${#text}))
  cer() { python3 -c "print('%.1f' % (100.0 * $1 / $total))"; }
  printf '%-52s %7s%% %9s%% %9s\n' "$name" "$(cer "${err[native]}")" "$(cer "${err[sequence]}")" \
    "${before:+$(cer "${err[before]}")%}"
done
