#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test
# on the release build, the Debian package of that build through its checks
# (installed, run and removed), the engine tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# the fuzz targets of the file readers for half a minute each.
# At the end, and on a failure too, it prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

# stage NAME: the stage before ends here and NAME begins. The table of their
# times is printed on the way out, with the one that failed marked.
stage_names=() stage_secs=() stage_name="" stage_start=$SECONDS
stage() {
  [ -n "$stage_name" ] && stage_names+=("$stage_name") && stage_secs+=($((SECONDS - stage_start)))
  stage_name=$1 stage_start=$SECONDS
}
stage_report() {
  local status=$? i mark
  [ -n "$stage_name" ] && stage_names+=("$stage_name") && stage_secs+=($((SECONDS - stage_start)))
  echo "Time per stage (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)):"
  for i in "${!stage_names[@]}"; do
    mark=
    [ $status -ne 0 ] && [ "$i" -eq $((${#stage_names[@]} - 1)) ] && mark="  <- failed (status $status)"
    printf '  %-28s %3d:%02d%s\n' "${stage_names[$i]}" $((stage_secs[i] / 60)) $((stage_secs[i] % 60)) "$mark"
  done
  printf '  %-28s %3d:%02d\n' total $((SECONDS / 60)) $((SECONDS % 60))
}
trap stage_report EXIT

stage "install dependencies"
scripts/install-deps.sh --test
stage "tree checks"
scripts/check-tree.sh

stage "release build"
scripts/build.sh release
stage "release tests"
# Everything; the start/stop stress is part of the live test here. The live
# tests mostly wait on sound played in real time, each on a sound server of
# its own: they run four at once, after the others, which keep the cores
# busy. (All seven at once lose blocks and leave gaps in recordings on two
# loaded cores.)
(cd build && ctest --output-on-failure -j2 -LE live -E '^live_stress$')
stage "live tests"
(cd build && ctest --output-on-failure -j4 -L live)

# The Debian package of the release build: validated, installed with apt-get,
# run, and removed without a trace.
stage "package"
scripts/package.sh --from build
scripts/check-package.sh

stage "ASan+UBSan build"
scripts/build.sh asan tests_engine
stage "ASan+UBSan tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -L engine -j2)

stage "TSan build"
scripts/build.sh tsan tests_threads
stage "TSan tests"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../tests/tsan.supp \
   ctest --output-on-failure -L threads -j2)

# The file readers under the fuzzer: half a minute each on their corpus here;
# scripts/fuzz.sh with a longer time for a deeper run.
stage "fuzzing (build and run)"
scripts/fuzz.sh 30
stage ""
echo "All tests passed."
