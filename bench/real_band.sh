#!/usr/bin/env bash
# The decoders on signals as a real band gives them: the 1 % crossing of every
# impairment row beside the tuned one, through bench/crossing.sh.
#
#   bench/real_band.sh [fast|normal|drift|before|all|monitor] [RUNS]
#
# fast: Fast tuned, 0.5 (both ways), 1, 2, 4 and 8 tone steps off tune, the
# transmitter's clock 300 and 500 ppm fast and 500 ppm slow, a carrier of the
# signal's power and one 10 dB stronger on a tone, between tones and on the
# idle tone, five crashes a second and slow fading. normal: Normal tuned, the
# same offsets and 300 and 500 ppm, 150-character runs. drift: transmitters
# drifting 2, 8 and 20 Hz a minute at Fast, up and down, and the same tone
# steps a symbol at Normal and Slow (0.03, 0.125 and 0.3 Hz a minute at
# Normal), beside the same signal steady, in 60-character runs (a 20 Hz a
# minute drift crosses 30 tone steps in that time; Slow: 8 Hz a minute and
# steady only, two runs, three hours of audio a run). before: the sequence
# decoder of ZERUN_BENCH_BEFORE (a build of the tree before these rows were
# added) on the rows where it could be worse: tuned, crashes and fading.
# monitor: the band monitor beside the tuned decoder with --squelch on the
# Fast rows a station meets most, drift 8 Hz a minute and three Normal rows
# (not part of all).
# RUNS (default 3) runs a SNR, each of its own text and noise, shared by every
# row of a speed, so that rows differ by their impairment alone. The native
# decoder, whose code these rows do not touch, is measured on the rows where
# it differs from the tuned one (one offset, the clock, carriers, crashes,
# fading), at its own SNRs.
# Points go to bench/out/crossing_points_realband.txt (before:
# crossing_points_before.txt); crossing.sh --fit ROW with the same
# ZERUN_CROSS_TAG prints a row again. Runs nice and waits for builds.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
runs=${2:-3}
export ZERUN_BENCH_YIELD=1

# SNRs per decoder and kind of row, around each one's 1 % crossing.
fs="-26 -25 -24"     # Fast, sequence
fsc="-25 -24 -23 -22" # Fast, sequence, carriers
fn="-22 -21 -20"     # Fast, native
fnc="-21 -20 -19 -18" # Fast, native, carriers
ns="-35 -34 -33"     # Normal, sequence
nn="-32 -31 -30"     # Normal, native
ss="-44 -43 -42"     # Slow, sequence
sn="-41 -40 -39"     # Slow, native

cross() {  # DECODER ROW SNRS [CHARS] (DECODER "": those of ZERUN_SENS_DECODERS)
  ZERUN_SENS_DECODERS=${1:-$ZERUN_SENS_DECODERS} nice -n 10 bench/crossing.sh "$2" "$3" "$runs" ${4:-}
}

if [ "$what" = fast ] || [ "$what" = all ]; then
  export ZERUN_CROSS_TAG=realband
  for r in fast fastoff0.5 fastoffm0.5 fastoff1 fastoff2 fastoff4 fastoff8 fastoffm8 \
    fastppm300 fastppm500 fastppmm500 fastimp fastfade; do
    cross sequence $r "$fs"
  done
  for r in fastcartone0 fastcarmid0 fastcaridle0 fastcartone10 fastcarmid10 fastcaridle10; do
    cross sequence $r "$fsc"
  done
  for r in fast fastoff2 fastppm500 fastimp fastfade; do cross native $r "$fn"; done
  for r in fastcartone0 fastcarmid0 fastcaridle0 fastcartone10 fastcarmid10 fastcaridle10; do
    cross native $r "$fnc"
  done
fi
if [ "$what" = normal ] || [ "$what" = all ]; then
  export ZERUN_CROSS_TAG=realband
  for r in normal normaloff0.5 normaloffm0.5 normaloff1 normaloff2 normaloff4 normaloff8 \
    normalppm300 normalppm500; do
    cross sequence $r "$ns" 150
  done
  for r in normal normaloff2 normalppm500; do cross native $r "$nn" 150; done
fi
if [ "$what" = drift ] || [ "$what" = all ]; then
  export ZERUN_CROSS_TAG=realband
  for r in 0 2 m2 8 m8 20 m20; do
    cross sequence fastdrift$r "$fs" 60
    cross native fastdrift$r "$fn" 60
  done
  for r in 0 2 m2 8 m8 20 m20; do
    cross sequence normaldrift$r "$ns" 60
    cross native normaldrift$r "$nn" 60
  done
  for r in 0 8 m8; do
    runs=2 cross sequence slowdrift$r "$ss" 60
    runs=2 cross native slowdrift$r "$sn" 60
  done
fi
if [ "$what" = monitor ]; then
  # The band monitor (--band, every speed) beside the tuned decoder with
  # --squelch, on texts of words and callsigns, which the monitor needs to
  # take a signal: the rows a station meets most.
  export ZERUN_CROSS_TAG=monitor ZERUN_CROSS_TEXT=optext
  export ZERUN_SENS_DECODERS="sequence+squelch band"
  for r in fast fastoffm0.5 fastoff1 fastoff8 fastoffm8 fastppm500 fastppmm500 \
    fastcartone0 fastcaridle0 fastimp fastfade; do
    cross "" $r "-25 -24 -23 -22"
  done
  cross "" fastdrift8 "-25 -24 -23 -22" 60
  cross "" fastdriftm8 "-25 -24 -23 -22" 60
  for r in normal normaloff8 normalppm500; do cross "" $r "-34 -33 -32 -31" 150; done
fi
if [ "$what" = before ] || [ "$what" = all ]; then
  export ZERUN_CROSS_TAG=before
  export ZERUN_BENCH_ZERUN=${ZERUN_BENCH_BEFORE:?name the older build in ZERUN_BENCH_BEFORE}
  for r in fast fastimp fastfade; do cross sequence $r "$fs"; done
  cross sequence normal "$ns" 150
fi
