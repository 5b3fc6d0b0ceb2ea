#!/usr/bin/env bash
# Character error rate against SNR (white noise, SNR in 2500 Hz) for the
# native, the alternate and the sequence decoder.
#
#   bench/sensitivity.sh [CHARS]    characters per point (default 300)
#   bench/sensitivity.sh --replot   table, figures and plot again from the last run
#
# Each point sends a pseudo-random text of the whole alphabet (codes 32 to
# 95) with its own noise seed, decodes the same WAV with every decoder and
# scores CER = edit distance / sent length. A coarse scan (4 dB steps) finds
# where the curves fall from the noise floor to 0, then that span is filled in
# at 1 dB. The WAV of a point is deleted once decoded.
#
# The signals ("speeds" of the table):
#   fast normal slow    the three speeds, tuned exactly
#   fastturbo           Fast in Turbo Mode
#   fastoffset normaloffset   the transmitter 0.4 tone step high
#   fastdrift normaldrift     the transmitter starting on the receive centre
#                       and drifting upwards by one spectrum bin every ten
#                       symbols
# Slow uses ZERUN_SENS_SLOW_CHARS (default 60) characters a point: a Slow
# symbol lasts 95 s. The drifting signals use ZERUN_SENS_DRIFT_CHARS (default
# 60), so that the whole drift (a fifth of a bin per character, 12 bins)
# stays inside the native decoder's peak search window.
#
# Writes bench/out/sensitivity.txt (the table), sensitivity_points.txt (every
# decode), sensitivity.png (the plot). Figures only: never fails on a result.
# ZERUN_SENS_SPEEDS picks the signals (default: all of the above);
# ZERUN_SENS_DECODERS the decoders (default "native alternate sequence").
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
zerun=$root/build/app/zerun
tool=$root/bench/benchtool.py
out=$root/bench/out
replot=""
if [ "${1:-}" = --replot ]; then replot=1; shift; fi
chars=${1:-300}
read -ra speeds <<<"${ZERUN_SENS_SPEEDS:-fast normal slow fastturbo fastoffset normaloffset fastdrift normaldrift}"
read -ra decoders <<<"${ZERUN_SENS_DECODERS:-native alternate sequence}"
slow_chars=${ZERUN_SENS_SLOW_CHARS:-60}
drift_chars=${ZERUN_SENS_DRIFT_CHARS:-60}
coarse_step=4
coarse_low=-46    # the scan starts here, lower while any decoder still works
coarse_high=-10   # and stops here at the latest

if [ ! -x "$zerun" ]; then
  scripts/build.sh release
fi
mkdir -p "$out"
work=$(mktemp -d "$out/sens.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# Run a copy: a rebuild of the tree during the run must not change the
# program half-way.
version="tree at $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?'); zerun built $(date -r "$zerun" '+%F %T')"
cp "$zerun" "$work/zerun"
zerun=$work/zerun

points=$out/sensitivity_points.txt
table=$out/sensitivity.txt
started=$SECONDS
if [ -n "$replot" ]; then
  chars=$(awk '$1 == "fast" || $1 == "normal" {print $6; exit}' "$points")
  version=$(sed -n 's/^# zerun //p' "$table")
else
  echo "zerun: $version"
  : >"$points"
fi

# Bin width in Hz at a speed (11025 / 512 / decimation).
bin_hz() { case $1 in slow) echo "11025 / 512 / 2048" ;; normal) echo "11025 / 512 / 256" ;; *) echo "11025 / 512 / 32" ;; esac; }

# measure SIGNAL SNR: one point, every decoder.
measure() {
  local speed=$1 snr=$2 idx seed dec d len got cer n=$chars rx enc base bin
  case $speed in slow) idx=0 ;; normal) idx=1 ;; fast) idx=2 ;; fastturbo) idx=3 ;;
    fastoffset) idx=4 ;; normaloffset) idx=5 ;; fastdrift) idx=6 ;; *) idx=7 ;; esac
  base=${speed%turbo}; base=${base%offset}; base=${base%drift}
  rx=(--speed "$base")
  enc=()
  bin=$(bin_hz "$base")
  case $speed in
    slow) n=$slow_chars ;;
    fastturbo) rx+=(--turbo) ;;
    *offset) enc=(--offset "$(python3 -c "print(0.4 * 3 * $bin)")") ;;
    *drift)
      n=$drift_chars
      # One bin in ten symbols, in Hz a minute (symbols of 1486 and 11889 ms).
      enc=(--drift "$(python3 -c "
b = $bin; ms = {'fast': 1486, 'normal': 11889}['$base']
print(b / 10 / (ms / 60000.0))")") ;;
  esac
  seed=$((1000 * idx + 100 + snr))
  python3 "$tool" text "$n" "$seed" >sent.txt
  "$zerun" encode "$(cat sent.txt)" "${rx[@]}" "${enc[@]}" --snr "$snr" --seed "$seed" -o point.wav 2>/dev/null
  for dec in "${decoders[@]}"; do
    # A failed decode is scored on what it printed, and said.
    "$zerun" decode point.wav "${rx[@]}" --decoder "$dec" >decoded.txt ||
      echo "  decode failed (exit $?): zerun encode \"\$(python3 bench/benchtool.py text $n $seed)\" ${rx[*]} ${enc[*]} --snr $snr --seed $seed -o x.wav; zerun decode x.wav ${rx[*]} --decoder $dec" >&2
    read -r d len got cer < <(python3 "$tool" cer sent.txt decoded.txt)
    echo "$speed $dec $snr $seed $d $len $got $cer" >>"$points"
    printf '  %-12s %-9s %4d dB  CER %6.2f %%  (%d edits, %d decoded)  [%ds]\n' \
      "$speed" "$dec" "$snr" "$cer" "$d" "$got" $((SECONDS - started)) >&2
  done
  rm -f point.wav
}

measured() { grep -q "^$1 [a-z]* $2 " "$points"; }

for speed in "${speeds[@]}"; do
  [ -z "$replot" ] || break
  echo "$speed: coarse scan, $coarse_step dB steps" >&2
  snr=$coarse_low
  measure "$speed" "$snr"
  while ! python3 "$tool" floor "$points" "$speed" "$snr" && [ "$snr" -gt -70 ]; do
    snr=$((snr - coarse_step))
    measure "$speed" "$snr"
  done
  snr=$coarse_low
  while ! python3 "$tool" settled "$points" "$speed" "$snr" && [ "$snr" -lt "$coarse_high" ]; do
    snr=$((snr + coarse_step))
    measure "$speed" "$snr"
  done
  range=$(python3 "$tool" finerange "$points" "$speed")
  if [ -n "$range" ]; then
    read -r lo hi <<<"$range"
    echo "$speed: 1 dB steps from $lo to $hi dB" >&2
    for ((snr = lo; snr <= hi; snr++)); do
      measured "$speed" "$snr" || measure "$speed" "$snr"
    done
  fi
done

{
  echo "# CER % against SNR (dB in 2500 Hz), $chars characters a point, '-' = not measured"
  echo "# zerun ${version}"
  python3 "$tool" table "$points"
} >"$table"

echo
echo "Character error rate (%) against SNR (dB in 2500 Hz), $chars characters per point"
echo "(Slow $slow_chars, drifting signals $drift_chars):"
grep -v '^#' "$table" | { column -t 2>/dev/null || cat; }
echo
echo "SNR (dB) at which the CER falls to 10 % and to 1 % (linear interpolation;"
echo "'>N': not reached up to N dB):"
printf '  %-18s %8s %8s\n' curve "10 %" "1 %"
python3 "$tool" crossings "$table" 10 1 | while read -r name c10 c1; do
  printf '  %-18s %8s %8s\n' "$name" "$c10" "$c1"
done
echo

# plot FILE TITLE SIGNAL..: the curves of the given signals, linear and log.
plot() {
  local file=$1 title=$2 curves f name i lc style plot_lin="" plot_log=""
  shift 2
  mapfile -t curves < <(python3 "$tool" curves "$points" "$work" "$@")
  [ "${#curves[@]}" -gt 0 ] || return 0
  for i in "${!curves[@]}"; do
    f=${curves[$i]}
    name=$(basename "$f" .dat)
    # One colour per decoder, one point type per signal.
    case $name in *_native) lc=1 ;; *_alternate) lc=2 ;; *) lc=4 ;; esac
    style="with linespoints linecolor $lc pointtype $((i / 3 + 4)) linewidth 2 title '$name'"
    plot_lin+="${plot_lin:+, }'$f' using 1:2 $style"
    plot_log+="${plot_log:+, }'$f' using 1:(\$2 > 0 ? \$2 : NaN) $style"
  done
  gnuplot <<EOF
set terminal pngcairo size 1000,1000 font "DejaVu Sans,10" noenhanced
set output "$file"
set grid
set multiplot layout 2,1 title "$title"
set xlabel "SNR (dB in 2500 Hz)"
set ylabel "CER (%)"
set autoscale xfix
set offsets 1, 1, 0, 0
set yrange [0:105]
set key outside right box opaque
plot $plot_lin
set logscale y
set yrange [0.2:150]
set ylabel "CER (%), log scale (0 not shown)"
plot $plot_log
unset multiplot
EOF
  echo "plot: $file"
}

if command -v gnuplot >/dev/null; then
  plot "$out/sensitivity.png" \
    "Zerun character error rate against SNR in 2500 Hz ($chars characters a point, Slow $slow_chars)" \
    fast fastturbo normal slow
  plot "$out/sensitivity_offset_drift.png" \
    "Offset of 0.4 tone step, drift of a bin in ten symbols ($chars characters a point, drifting $drift_chars)" \
    fast fastoffset fastdrift normal normaloffset normaldrift
fi
echo "table: $table; every decode: $points; $((SECONDS - started)) s"
