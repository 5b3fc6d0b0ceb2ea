#!/usr/bin/env bash
# Where one curve of bench/sensitivity.sh crosses 1 % CER, to a tenth of a dB:
# many runs at a few SNRs near the crossing, then a Poisson fit of the error
# counts (log CER linear in SNR) with the larger of the model's and a
# bootstrap's (over the runs) standard error.
#
#   bench/crossing.sh SIGNAL "SNR.." RUNS [CHARS]
#       SIGNAL as in sensitivity.sh (fast, normal, fastturbo, normaldrift, ...),
#       or fast, normal or fastturbo with one impairment of a real band:
#         offN    the transmitter N tone steps off tune (m for minus: offm0.5)
#         ppmN    its sound card clock N ppm fast (ppmm500: slow)
#         carWL   a steady carrier at W (tone: 3 steps above the centre, on a
#                 tone; mid: 2.5 steps above, between tones; idle: the centre)
#                 L dB above the signal's power (car tone0, carmid10, ...)
#         imp     five crashes a second, 30 dB above the signal
#         fade    Rayleigh fading over about 10 s
#         driftN  the transmitter drifting N Hz a minute at Fast (m for down:
#                 driftm8), the same tone steps a symbol at Normal and Slow
#                 (0.125 Hz a minute at Normal for drift8); it starts on
#                 tune, or, when its whole drift would carry it more than 16
#                 steps off, that much off tune the other way (at most 8
#                 steps: compare it with the offN row of its start)
#       These share the texts and noise seeds of their base signal, so that a
#       row and the tuned one differ by the impairment alone.
#       RUNS runs of CHARS characters (default 300; 60 for slow and drift
#       signals) at each SNR, each with its own text and noise seed. Run 0 is
#       the point that sensitivity.sh measures at that SNR.
#   bench/crossing.sh --fit SIGNAL     the fit alone, from the points so far
#
# Appends every decode to bench/out/crossing_points.txt (the format of
# sensitivity_points.txt; a point already there is not measured again) and
# prints, per decoder, the SNR of 1 % CER with its standard error and the
# errors at each SNR over all runs.
# ZERUN_SENS_DECODERS picks the decoders (default "native sequence";
# native+notch is the native decoder with --notch, sequence+squelch the
# sequence decoder with --squelch; band is the band monitor, --band with
# every speed, on the signal it read most of);
# ZERUN_CROSS_TEXT=optext sends words and callsigns instead of random
# characters (the band monitor takes a signal by text that reads as
# operating text); ZERUN_CROSS_TAG=T keeps the points in
# crossing_points_T.txt instead (one file per build under comparison);
# ZERUN_BENCH_ZERUN=PATH measures that program instead of build/app/zerun
# (an older build, for a before-and-after).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tool=$root/bench/benchtool.py
out=$root/bench/out
points=$out/crossing_points${ZERUN_CROSS_TAG:+_$ZERUN_CROSS_TAG}.txt
mkdir -p "$out"
touch "$points"
read -ra decoders <<<"${ZERUN_SENS_DECODERS:-native sequence}"

fit() {
  for dec in "${decoders[@]}"; do
    python3 "$tool" fit "$points" "$1" "$dec" 1
    python3 "$tool" pooled "$points" "$1" "$dec"
  done
}
if [ "${1:-}" = --fit ]; then
  fit "$2"
  exit 0
fi
signal=$1
read -ra snrs <<<"$2"
runs=$3
case $signal in slow | *drift) chars=${4:-60} ;; *) chars=${4:-300} ;; esac

zerun=${ZERUN_BENCH_ZERUN:-$root/build/app/zerun}
[ -x "$zerun" ] || scripts/build.sh release
work=$(mktemp -d "$out/cross.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$zerun" "$work/zerun"
zerun=$work/zerun
cd "$work"

# A real-band row: the base signal and its impairment.
impairment=
if [[ $signal =~ ^(fastturbo|fast|normal|slow)(off(m?)([0-9.]+)|ppm(m?)([0-9]+)|car(tone|mid|idle)([0-9]+)|imp|fade|drift(m?)([0-9.]+))$ ]]; then
  impairment=${BASH_REMATCH[2]}
  real=$signal
  signal=${BASH_REMATCH[1]}
fi
case $signal in slow) idx=0 ;; normal) idx=1 ;; fast) idx=2 ;; fastturbo) idx=3 ;;
  fastoffset) idx=4 ;; normaloffset) idx=5 ;; fastdrift) idx=6 ;; normaldrift) idx=7 ;;
  *) echo "unknown signal $signal" >&2; exit 2 ;; esac
base=${signal%turbo}; base=${base%offset}; base=${base%drift}
case $base in slow) bin="11025 / 512 / 2048" ;; normal) bin="11025 / 512 / 256" ;; *) bin="11025 / 512 / 32" ;; esac
rx=(--speed "$base")
enc=()
case $signal in
  fastturbo) rx+=(--turbo) ;;
  *offset) enc=(--offset "$(python3 -c "print(0.4 * 3 * $bin)")") ;;
  *drift) enc=(--drift "$(python3 -c "
b = $bin; ms = {'fast': 1486, 'normal': 11889}['$base']
print(b / 10 / (ms / 60000.0))")") ;;
esac
step() { python3 -c "print(800 + ($1) * 3 * $bin)"; }
case $impairment in
  off*) sign=${BASH_REMATCH[3]:+-}; enc+=(--offset "$(python3 -c "print($sign${BASH_REMATCH[4]} * 3 * $bin)")") ;;
  ppm*) enc+=(--clock-ppm "${BASH_REMATCH[5]:+-}${BASH_REMATCH[6]}") ;;
  car*)
    case ${BASH_REMATCH[7]} in tone) at=3 ;; mid) at=2.5 ;; idle) at=0 ;; esac
    enc+=(--carrier "$(step $at)" --carrier-level "${BASH_REMATCH[8]}") ;;
  drift*)
    # Tone steps a symbol as at Fast; symbols of the message: two a
    # character and three more.
    read -r hzmin start < <(python3 -c "
b = $bin; fb = 11025 / 512 / 32
steps = ${BASH_REMATCH[9]:+-}${BASH_REMATCH[10]} / (3 * fb * fb * 60)
total = steps * (2 * $chars + 3)
print(steps * 3 * b * b * 60 * (2 if '$signal'.endswith('turbo') else 1),
      -max(-8.0, min(8.0, (abs(total) - 16) * (1 if total > 0 else -1) if abs(total) > 16 else 0)) * 3 * b)")
    enc+=(--drift "$hzmin" --offset "$start") ;;
  imp) enc+=(--impulses 5) ;;
  fade) enc+=(--fading 10) ;;
esac
[ -n "$impairment" ] && signal=$real

for snr in "${snrs[@]}"; do
  for ((run = 0; run < runs; run++)); do
    seed=$((1000 * idx + 100 + snr + 10000 * run))
    todo=()
    for dec in "${decoders[@]}"; do
      grep -q "^$signal $dec $snr $seed .* $chars [0-9]* [0-9.]*\$" "$points" || todo+=("$dec")
    done
    [ "${#todo[@]}" -gt 0 ] || continue
    # Never beside a build of the tree: wait until none holds the build lock.
    [ -n "${ZERUN_BENCH_YIELD:-}" ] && flock /tmp/zerun-build.lock true
    python3 "$tool" "${ZERUN_CROSS_TEXT:-text}" "$chars" "$seed" >sent.txt
    "$zerun" encode "$(cat sent.txt)" "${rx[@]}" "${enc[@]}" --snr "$snr" --seed "$seed" -o point.wav 2>/dev/null
    for dec in "${todo[@]}"; do
      if [ "$dec" = band ]; then
        # The band monitor as a station leaves it: every speed, the signal
        # found with the most text.
        "$zerun" decode point.wav --band --json 2>/dev/null | python3 "$tool" bandtext >decoded.txt || true
      else
        opts=(--decoder "${dec%%+*}")
        [[ $dec != *+notch* ]] || opts+=(--notch)
        [[ $dec != *+squelch* ]] || opts+=(--squelch)
        "$zerun" decode point.wav "${rx[@]}" "${opts[@]}" >decoded.txt 2>/dev/null || true
      fi
      read -r d len got cer < <(python3 "$tool" cer sent.txt decoded.txt)
      echo "$signal $dec $snr $seed $d $len $got $cer" >>"$points"
      printf '  %-12s %-9s %4d dB run %2d  CER %6.2f %%\n' "$signal" "$dec" "$snr" "$run" "$cer" >&2
    done
    rm -f point.wav
  done
done
fit "$signal"
