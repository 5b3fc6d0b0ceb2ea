#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ (scripts/build.sh fuzz) and runs
# each for SECONDS (default 60) on its corpus, side by side:
#   scripts/fuzz.sh [SECONDS]
# The seeds are made afresh with the zerun tools (scripts/make-fuzz-corpus.sh);
# what the fuzzer finds beyond them is kept in build-fuzz/corpus/TARGET and
# grows from run to run. Fails on the first crash, leak, hang or sanitizer
# report; the input that caused it is saved as build-fuzz/crashes/TARGET-*,
# and `build-fuzz/TARGET FILE` replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/build.sh release  # the zerun tools make the seeds
scripts/build.sh fuzz
scripts/make-fuzz-corpus.sh build/app/zerun build-fuzz/seeds

mkdir -p build-fuzz/crashes
# The targets run side by side, one on each core: each still has all SECONDS.
targets=(wav_reader_fuzz zer_reader_fuzz)
runs=()
for target in "${targets[@]}"; do
  seeds=build-fuzz/seeds/${target%%_*}
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzzing $target for $seconds s"
  # New inputs go to the first folder; the seeds are only read. Output goes
  # to a log, of which the summary is shown (and all of it on a failure).
  ASAN_OPTIONS=detect_leaks=1 build-fuzz/$target -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/crashes/$target-" "$corpus" "$seeds" >"build-fuzz/$target.log" 2>&1 &
  runs+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]} log=build-fuzz/${targets[$i]}.log
  if ! wait "${runs[$i]}"; then
    cat "$log" >&2
    echo "FAIL: $target found a fault (input in build-fuzz/crashes/)" >&2
    failed=1
    continue
  fi
  echo "$target:"
  grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)" "$log" || true
done
[ $failed -eq 0 ]
echo "fuzzing passed"
