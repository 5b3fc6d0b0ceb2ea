#!/usr/bin/env bash
# Character error rate against SNR (white noise, SNR in 2500 Hz) for the
# native and the alternate decoder at Fast and Normal speed.
#
#   bench/sensitivity.sh [CHARS]    characters per point (default 300)
#   bench/sensitivity.sh --replot   table, figures and plot again from the last run
#
# Each point sends a pseudo-random text of the whole alphabet (codes 32 to
# 95) with its own noise seed, decodes the same WAV with both decoders and
# scores CER = edit distance / sent length. A coarse scan (4 dB steps) finds
# where the curves fall from the noise floor to 0, then that span is filled in
# at 1 dB. The WAV of a point is deleted once decoded.
#
# Writes bench/out/sensitivity.txt (the table), sensitivity_points.txt (every
# decode), sensitivity.png (the plot). Figures only: never fails on a result.
# ZERUN_SENS_SPEEDS="fast normal" picks the speeds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
zerun=$root/build/app/zerun
tool=$root/bench/benchtool.py
out=$root/bench/out
replot=""
if [ "${1:-}" = --replot ]; then replot=1; shift; fi
chars=${1:-300}
read -ra speeds <<<"${ZERUN_SENS_SPEEDS:-fast normal}"
decoders=(native alternate)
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
  chars=$(awk '{print $6; exit}' "$points")
  version=$(sed -n 's/^# zerun //p' "$table")
else
  echo "zerun: $version"
  : >"$points"
fi

# measure SPEED SNR: one point, both decoders.
measure() {
  local speed=$1 snr=$2 idx seed dec d len got cer
  case $speed in slow) idx=0 ;; normal) idx=1 ;; *) idx=2 ;; esac
  seed=$((1000 * idx + 100 + snr))
  python3 "$tool" text "$chars" "$seed" >sent.txt
  "$zerun" encode "$(cat sent.txt)" --speed "$speed" --snr "$snr" --seed "$seed" -o point.wav 2>/dev/null
  for dec in "${decoders[@]}"; do
    # A failed decode is scored on what it printed, and said.
    "$zerun" decode point.wav --speed "$speed" --decoder "$dec" >decoded.txt ||
      echo "  decode failed (exit $?): zerun encode \"\$(python3 bench/benchtool.py text $chars $seed)\" --speed $speed --snr $snr --seed $seed -o x.wav; zerun decode x.wav --speed $speed --decoder $dec" >&2
    read -r d len got cer < <(python3 "$tool" cer sent.txt decoded.txt)
    echo "$speed $dec $snr $seed $d $len $got $cer" >>"$points"
    printf '  %-6s %-9s %4d dB  CER %6.2f %%  (%d edits, %d decoded)  [%ds]\n' \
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
echo "Character error rate (%) against SNR (dB in 2500 Hz), $chars characters per point:"
grep -v '^#' "$table" | { column -t 2>/dev/null || cat; }
echo
echo "SNR (dB) at which the CER falls to 10 % and to 1 % (linear interpolation;"
echo "'>N': not reached up to N dB):"
printf '  %-18s %8s %8s\n' curve "10 %" "1 %"
python3 "$tool" crossings "$table" 10 1 | while read -r name c10 c1; do
  printf '  %-18s %8s %8s\n' "$name" "$c10" "$c1"
done
echo

if command -v gnuplot >/dev/null; then
  # One data file per curve (its measured points only), named after the curve.
  mapfile -t curves < <(python3 "$tool" curves "$points" "$work")
  plot_lin="" plot_log=""
  for i in "${!curves[@]}"; do
    f=${curves[$i]}
    name=$(basename "$f" .dat)
    style="with linespoints pointtype $((i + 5)) linewidth 2 title '$name'"
    plot_lin+="${plot_lin:+, }'$f' using 1:2 $style"
    plot_log+="${plot_log:+, }'$f' using 1:(\$2 > 0 ? \$2 : NaN) $style"
  done
  gnuplot <<EOF
set terminal pngcairo size 900,900 font "DejaVu Sans,10" noenhanced
set output "$out/sensitivity.png"
set grid
set multiplot layout 2,1 title "Zerun character error rate against SNR in 2500 Hz ($chars characters a point)"
set xlabel "SNR (dB in 2500 Hz)"
set ylabel "CER (%)"
set autoscale xfix
set offsets 1, 1, 0, 0
set yrange [0:105]
set key center right box opaque
plot $plot_lin
set logscale y
set yrange [0.2:150]
set key bottom left box opaque
set ylabel "CER (%), log scale (0 not shown)"
plot $plot_log
unset multiplot
EOF
  echo "plot: $out/sensitivity.png"
fi
echo "table: $table; every decode: $points; $((SECONDS - started)) s"
