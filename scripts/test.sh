#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test
# on the release build, the Debian package of that build through its checks
# (installed, run and removed), the engine tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# the fuzz targets of the file readers for half a minute each.
# The sanitized trees and the fuzz targets are built in the background while
# the tests before them run (below). At the end, and on a failure too, it
# prints how long each stage and each of those builds took.
set -euo pipefail
cd "$(dirname "$0")/.."

# stage NAME: the stage before ends here and NAME begins. The table of their
# times is printed on the way out, with the one that failed marked.
stage_names=() stage_secs=() stage_name="" stage_start=$SECONDS
stage() {
  [ -n "$stage_name" ] && stage_names+=("$stage_name") && stage_secs+=($((SECONDS - stage_start)))
  stage_name=$1 stage_start=$SECONDS
}
minutes() { printf '%3d:%02d' $(($1 / 60)) $(($1 % 60)); }
stage_report() {
  local status=$? i mark flavour
  [ -n "$stage_name" ] && stage_names+=("$stage_name") && stage_secs+=($((SECONDS - stage_start)))
  stop_side_builds
  echo "Time per stage (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)):"
  for i in "${!stage_names[@]}"; do
    mark=
    [ $status -ne 0 ] && [ "$i" -eq $((${#stage_names[@]} - 1)) ] && mark="  <- failed (status $status)"
    printf '  %-36s %s%s\n' "${stage_names[$i]}" "$(minutes "${stage_secs[i]}")" "$mark"
  done
  printf '  %-36s %s\n' total "$(minutes $SECONDS)"
  for flavour in $side_flavours; do
    [ -f "$logs/$flavour.time" ] &&
      printf '  %-36s %s  (beside the tests)\n' "$flavour build" "$(minutes "$(cat "$logs/$flavour.time")")"
  done
  exit "$status"
}
trap stage_report EXIT

# Builds beside the tests: the sanitized trees and the fuzz targets, one after
# another (scripts/build.sh takes the build lock), at the lowest priority, so
# that the tests keep the cores they want. The live tests, which wait on sound
# played in real time, leave them idle most of the time. A build's output is
# in build-logs/FLAVOUR.log; FLAVOUR.status holds its exit status once it has
# ended, FLAVOUR.time its seconds.
logs=build-logs
side_flavours="asan tsan fuzz"
side_pid=""
side_builds() {
  local flavour status start
  for flavour in $side_flavours; do
    start=$SECONDS status=0
    case $flavour in
      asan) nice -n 19 scripts/build.sh asan tests_engine ;;
      tsan) nice -n 19 scripts/build.sh tsan tests_threads ;;
      fuzz) nice -n 19 scripts/build.sh fuzz ;;
    esac >"$logs/$flavour.log" 2>&1 || status=$?
    echo $((SECONDS - start)) >"$logs/$flavour.time"
    echo $status >"$logs/$flavour.status"
    [ $status -eq 0 ] || return 1
  done
}
start_side_builds() {
  rm -rf "$logs"
  mkdir -p "$logs"
  # In a session of their own, so that on the way out, green or red, what is
  # left of them (build.sh, ninja, the compilers) ends at once.
  export -f side_builds
  export logs side_flavours
  setsid bash -c side_builds </dev/null &
  side_pid=$!
}
stop_side_builds() {
  if [ -n "$side_pid" ] && kill -- -"$side_pid" 2>/dev/null; then
    wait "$side_pid" 2>/dev/null || true
  fi
  side_pid=""
}
# wait_build FLAVOUR: waits until the build of FLAVOUR beside the tests has
# ended; shows its output if it failed.
wait_build() {
  until [ -f "$logs/$1.status" ]; do
    if ! kill -0 "$side_pid" 2>/dev/null && ! [ -f "$logs/$1.status" ]; then
      echo "FAIL: the builds beside the tests ended before the $1 build" >&2
      return 1
    fi
    sleep 1
  done
  [ "$(cat "$logs/$1.status")" = 0 ] && return 0
  cat "$logs/$1.log" >&2
  echo "FAIL: the $1 build (its output above, and in $logs/$1.log)" >&2
  return 1
}

stage "install dependencies"
scripts/install-deps.sh --test
stage "tree checks"
scripts/check-tree.sh

stage "release build"
scripts/build.sh release

# The Debian package of the release build: validated, installed with apt-get,
# run, and removed without a trace. (Before the builds beside the tests
# start: CPack takes the build lock too.)
stage "package"
scripts/package.sh --from build
scripts/check-package.sh

start_side_builds
stage "release tests"
# Everything; the start/stop stress is part of the live test here. The live
# tests mostly wait on sound played in real time, each on a sound server of
# its own: they run four at once, after the others, which keep the cores
# busy. (All seven at once lose blocks and leave gaps in recordings on two
# loaded cores.)
(cd build && ctest --output-on-failure -j2 -LE live -E '^live_stress$')
stage "live tests"
(cd build && ctest --output-on-failure -j4 -L live)

stage "waiting for the asan build"
wait_build asan
stage "ASan+UBSan tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -L engine -j2)

stage "waiting for the tsan build"
wait_build tsan
stage "TSan tests"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../tests/tsan.supp \
   ctest --output-on-failure -L threads -j2)

# The file readers under the fuzzer: half a minute each on their corpus here;
# scripts/fuzz.sh with a longer time for a deeper run.
stage "waiting for the fuzz build"
wait_build fuzz
wait "$side_pid"
side_pid=""
stage "fuzzing"
scripts/fuzz.sh 30
stage ""
echo "All tests passed."
