#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS
# (default 60) on its corpus:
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
(
  # One build at a time on this machine: the lock shared by every build.
  flock 9
  cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-fuzz -j 2
) 9>/tmp/zerun-build.lock
scripts/make-fuzz-corpus.sh build/app/zerun build-fuzz/seeds

mkdir -p build-fuzz/crashes
for target in wav_reader_fuzz zer_reader_fuzz; do
  seeds=build-fuzz/seeds/${target%%_*}
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzzing $target for $seconds s"
  # New inputs go to the first folder; the seeds are only read. Output goes
  # to a log, of which the summary is shown (and all of it on a failure).
  log=build-fuzz/$target.log
  if ! ASAN_OPTIONS=detect_leaks=1 build-fuzz/$target -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/crashes/$target-" "$corpus" "$seeds" >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: $target found a fault (input in build-fuzz/crashes/)" >&2
    exit 1
  fi
  grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)" "$log" || true
done
echo "fuzzing passed"
