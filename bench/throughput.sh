#!/usr/bin/env bash
# Whole-run decode throughput: one hour of signal at each speed, decoded by
# `zerun decode` as a whole process, on all cores and pinned to one core.
# Prints times real time per speed, then the per-block kernels
# (build/bench/bench_blocks) and where the CPU time goes (perf stat and
# perf record).
#
#   bench/throughput.sh [RUNS]       RUNS timed decodes per case (default 5)
#
# Environment: ZERUN_BENCH_REGEN=1 regenerates the cached hour files;
# ZERUN_BENCH_DECODER=alternate times the alternate decoder instead.
# The hour files are cached in bench/out/ (about 80 MB each). Figures only:
# this never fails on a slow result.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
zerun=$root/build/app/zerun
blocks=$root/build/bench/bench_blocks
tool=$root/bench/benchtool.py
out=$root/bench/out
runs=${1:-5}
decoder=${ZERUN_BENCH_DECODER:-native}

if [ ! -x "$zerun" ] || [ ! -x "$blocks" ]; then
  scripts/build.sh release
fi
mkdir -p "$out"
cd "$out"  # decodes may leave a capture log in the working directory
# Time a copy: a rebuild of the tree during the run must not change the
# program under test half-way.
snap=$(mktemp -d "$out/bin.XXXXXX")
trap 'rm -rf "$snap"' EXIT
cp "$zerun" "$blocks" "$snap/"
echo "tree at $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?'); zerun built $(date -r "$zerun" '+%F %T')"
zerun=$snap/zerun
blocks=$snap/bench_blocks

speeds=(slow normal fast)
declare -A symbol_ms=([slow]=95109 [normal]=11889 [fast]=1486)

# --- the hour files -------------------------------------------------------
# A repeated plain-language line, white noise at -10 dB in 2500 Hz (well
# above the decode threshold, so the decode is whole and the input is not
# an unrealistically clean tone).
for s in "${speeds[@]}"; do
  wav=$out/hour_$s.wav
  txt=$out/hour_$s.txt
  if [ -n "${ZERUN_BENCH_REGEN:-}" ] || [ ! -s "$wav" ] || [ ! -s "$txt" ]; then
    n=$(python3 "$tool" chars 3600 "${symbol_ms[$s]}")
    python3 "$tool" repeat "$n" >"$txt"
    echo "generating $wav ($n characters)" >&2
    "$zerun" encode "$(cat "$txt")" --speed "$s" --snr -10 --seed 7 -o "$wav" 2>/dev/null
  fi
done

# --- a decode check: timing a broken decode would mean nothing -------------
echo "Decode check ($decoder decoder): CER of each hour file"
for s in "${speeds[@]}"; do
  "$zerun" decode "$out/hour_$s.wav" --speed "$s" --decoder "$decoder" >"$out/hour_$s.decoded"
  read -r d len _ cer < <(python3 "$tool" cer "$out/hour_$s.txt" "$out/hour_$s.decoded")
  printf '  %-7s %5d characters, %4d errors, CER %6.2f %%\n' "$s" "$len" "$d" "$cer"
done
echo

# --- timing ----------------------------------------------------------------
# time_decode LABEL PREFIX... : median wall time of RUNS decodes of every
# speed, into results[LABEL,speed] as "median min max user system".
declare -A results
time_decode() {
  local label=$1; shift
  local s json
  local -a cmd
  for s in "${speeds[@]}"; do
    cmd=("$@" "$zerun" decode "$out/hour_$s.wav" --speed "$s" --decoder "$decoder")
    if command -v hyperfine >/dev/null; then
      json=$out/hyperfine_${label}_$s.json
      hyperfine --style none --warmup 1 --runs "$runs" --output null \
        --export-json "$json" "${cmd[*]}" >/dev/null
      results[$label,$s]=$(python3 "$tool" hyperfine "$json")
    else
      # /usr/bin/time: wall, user and system seconds of each run.
      local times=() users=() syss=() i line
      "${cmd[@]}" >/dev/null  # warm-up
      for ((i = 0; i < runs; i++)); do
        line=$( { /usr/bin/time -f '%e %U %S' "${cmd[@]}" >/dev/null; } 2>&1 | tail -1)
        read -r w u y <<<"$line"
        times+=("$w"); users+=("$u"); syss+=("$y")
      done
      results[$label,$s]=$(python3 - "${times[*]}" "${users[*]}" "${syss[*]}" <<'EOF'
import statistics, sys
t, u, y = ([float(x) for x in a.split()] for a in sys.argv[1:4])
print("%.4f %.4f %.4f %.4f %.4f" % (statistics.median(t), min(t), max(t), statistics.mean(u), statistics.mean(y)))
EOF
)
    fi
  done
}

# Other work on the machine skews the figures: look at the CPU use of
# everything else for two seconds before timing.
busy=$(python3 - <<'EOF'
import time
def snap():
    v = [int(x) for x in open("/proc/stat").readline().split()[1:]]
    return sum(v), v[3] + v[4]
t0, i0 = snap(); time.sleep(2); t1, i1 = snap()
print("%.0f" % (100.0 * (1 - (i1 - i0) / max(1, t1 - t0))))
EOF
)
echo "CPU use by other processes just before timing: $busy % of the machine$([ "$busy" -gt 10 ] && echo '  (busy: figures will be low)')"
echo "Timing $runs decodes per case ($(command -v hyperfine >/dev/null && echo hyperfine || echo /usr/bin/time), median wall time)..." >&2
time_decode all
time_decode one taskset -c 0

cpu=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | sed -n 1p)
echo "Whole-run decode throughput, $decoder decoder, $(nproc) cores ($cpu)"
echo "times real time = audio duration / median wall time of the whole process"
echo
printf '%-7s %9s | %9s %9s %9s %10s | %9s %9s %9s %10s\n' \
  speed audio_s "all:wall" "min-max" "cpu_s" "x_realtime" "1core:wall" "min-max" "cpu_s" "x_realtime"
for s in "${speeds[@]}"; do
  sec=$(python3 "$tool" wavsec "$out/hour_$s.wav")
  line="$(printf '%-7s %9.1f' "$s" "$sec")"
  for label in all one; do
    read -r med lo hi us sy <<<"${results[$label,$s]}"
    line+=$(python3 -c "
m,lo,hi,u,y,sec=$med,$lo,$hi,$us,$sy,$sec
print(' | %9.3f %4.2f-%4.2f %9.3f %10.0f' % (m, lo, hi, u + y, sec / m), end='')")
  done
  echo "$line"
done
echo "(cpu_s = mean user + system seconds of all threads of the process)"
echo

# --- where the time goes ----------------------------------------------------
if command -v perf >/dev/null; then
  echo "perf stat of one decode at Normal, all cores, then one core:"
  for pre in "" "taskset -c 0"; do
    echo "  ${pre:-all cores}:"
    # shellcheck disable=SC2086
    perf stat -e task-clock,context-switches,cpu-migrations,page-faults \
      $pre "$zerun" decode "$out/hour_normal.wav" --speed normal --decoder "$decoder" \
      2>&1 >/dev/null | sed -n '/task-clock\|context-switches\|cpu-migrations\|page-faults\|elapsed\|user\|sys/s/^ */    /p' || true
  done
  echo
  # A profile of the same decode (software clock samples; the hardware
  # counters may be missing in a virtual machine): share per thread, then
  # the hottest functions.
  if perf record -q -e cpu-clock -F 2000 -o "$out/perf.data" -- \
      "$zerun" decode "$out/hour_normal.wav" --speed normal --decoder "$decoder" >/dev/null 2>&1; then
    echo "perf record of one decode at Normal, all cores: CPU share per thread (thread id)"
    perf report -i "$out/perf.data" --stdio --sort pid 2>/dev/null | grep -v '^#' | sed '/^$/d; s/^/  /' | sed -n 1,8p || true
    echo "hottest functions ([k] kernel, [.] user):"
    perf report -i "$out/perf.data" --stdio --sort pid,dso,sym 2>/dev/null | grep -v '^#' | sed '/^$/d; s/^/  /' | sed -n 1,20p || true
    rm -f "$out/perf.data" "$out/perf.data.old"
    echo
  fi
fi

# Three repetitions, medians shown. (Debian's libbenchmark warns that it
# was built as DEBUG: that is the library, not the kernels timed.)
echo "Per-block kernels (build/bench/bench_blocks, median of 3 repetitions):"
"$blocks" --benchmark_repetitions=3 --benchmark_display_aggregates_only=true 2>&1 |
  grep -v '_mean \|_stddev \|_cv ' || true
