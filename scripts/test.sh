#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test
# on the release build, the Debian package of that build through its checks
# (installed, run and removed), the engine tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# the fuzz targets of the file readers for half a minute each.
# The live tests and the builds of the sanitized trees and the fuzz targets
# run in the background beside the other stages (below). At the end, and on a
# failure too, it prints how long each stage and each of those jobs took.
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
  local status=$? i mark name
  [ -n "$stage_name" ] && stage_names+=("$stage_name") && stage_secs+=($((SECONDS - stage_start)))
  end_side_jobs
  echo "Time per stage (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)):"
  for i in "${!stage_names[@]}"; do
    mark=
    [ $status -ne 0 ] && [ "$i" -eq $((${#stage_names[@]} - 1)) ] && mark="  <- failed (status $status)"
    printf '  %-30s %s%s\n' "${stage_names[$i]}" "$(minutes "${stage_secs[i]}")" "$mark"
  done
  printf '  %-30s %s\n' total "$(minutes $SECONDS)"
  for name in live asan tsan fuzz; do
    [ -f "$logs/$name.time" ] &&
      printf '  %-30s %s  (beside the stages)\n' "$(side_title $name)" "$(minutes "$(cat "$logs/$name.time")")"
  done
  exit "$status"
}
trap stage_report EXIT

# Jobs beside the stages, each in a process group of its own, so that on the
# way out, green or red, what is left of one (ctest, the live tests' servers,
# build.sh, ninja, the compilers) ends at once. (A group, not a session: the
# kernel shares the cores between sessions first, whatever their nice values.) A job's output is in
# build-logs/NAME.log; NAME.status holds its exit status once it has ended,
# NAME.time its seconds.
#  - live: the live tests, which spend minutes waiting on sound played in
#    real time at a few per cent of a core: four at once, each on a sound
#    server of its own (all seven at once lose blocks and leave gaps in
#    recordings on two loaded cores), at the priority the script runs at;
#  - asan, tsan, fuzz: the builds of the sanitized trees and the fuzz targets,
#    one after another (scripts/build.sh takes the build lock), at the lowest
#    priority.
# The stages in front run ten steps lower than the live tests, so that these
# get a core whenever they need one, and the builds take what is left over.
logs=$PWD/build-logs
side_pids=()
side_title() {
  case $1 in
    live) echo "live tests" ;; asan) echo "ASan+UBSan build" ;;
    tsan) echo "TSan build" ;; fuzz) echo "fuzz build" ;;
  esac
}
# logged NAME COMMAND...: runs COMMAND into NAME.log, then notes its status
# and time.
logged() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" >"$logs/$name.log" 2>&1 || status=$?
  echo $((SECONDS - start)) >"$logs/$name.time"
  echo $status >"$logs/$name.status"
  return $status
}
live_job() { cd build && logged live ctest --output-on-failure -j4 -L live; }
build_job() {
  logged asan nice -n 19 scripts/build.sh asan tests_engine &&
    logged tsan nice -n 19 scripts/build.sh tsan tests_threads &&
    logged fuzz nice -n 19 scripts/build.sh fuzz
}
# beside FUNCTION: starts a job.
beside() {
  export -f "$1" logged
  export logs
  set -m
  bash -c "$1" </dev/null &
  side_pids+=($!)
  set +m
}
end_side_jobs() {
  local pid
  for pid in "${side_pids[@]}"; do
    kill -- -"$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  side_pids=()
}
# wait_for NAME: waits until the job part NAME has ended; shows its output
# if it failed (and the live tests' always). Live tests that have failed
# already fail it too, rather than at the end.
wait_for() {
  local pid running
  if [ "$1" != live ] && [ -f "$logs/live.status" ] && [ "$(cat "$logs/live.status")" != 0 ]; then
    wait_for live
  fi
  until [ -f "$logs/$1.status" ]; do
    running=0
    for pid in "${side_pids[@]}"; do kill -0 "$pid" 2>/dev/null && running=1; done
    if [ $running -eq 0 ] && ! [ -f "$logs/$1.status" ]; then
      echo "FAIL: the jobs beside the stages ended without the $(side_title "$1")" >&2
      return 1
    fi
    sleep 1
  done
  if [ "$1" = live ] || [ "$(cat "$logs/$1.status")" != 0 ]; then
    echo "--- $(side_title "$1") (output in $logs/$1.log):"
    cat "$logs/$1.log"
  fi
  [ "$(cat "$logs/$1.status")" = 0 ] || { echo "FAIL: $(side_title "$1")" >&2; return 1; }
}

stage "install dependencies"
scripts/install-deps.sh --test
stage "tree checks"
scripts/check-tree.sh

stage "release build"
scripts/build.sh release

# The Debian package of the release build: validated, installed with apt-get,
# run, and removed without a trace. (Before the builds beside the stages
# start: CPack takes the build lock too.)
stage "package"
scripts/package.sh --from build
scripts/check-package.sh

rm -rf "$logs"
mkdir -p "$logs"
beside live_job
beside build_job
stage "release tests"
# Everything but the live tests (beside) and the start/stop stress, which is
# part of the live test here.
(cd build && nice -n 10 ctest --output-on-failure -j2 -LE live -E '^live_stress$')

stage "waiting for the ASan build"
wait_for asan
stage "ASan+UBSan tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   nice -n 10 ctest --output-on-failure -L engine -j2)

stage "waiting for the TSan build"
wait_for tsan
stage "TSan tests"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../tests/tsan.supp \
   nice -n 10 ctest --output-on-failure -L threads -j2)

# The file readers under the fuzzer: half a minute each on their corpus here;
# scripts/fuzz.sh with a longer time for a deeper run.
stage "waiting for the fuzz build"
wait_for fuzz
stage "fuzzing"
nice -n 10 scripts/fuzz.sh 30

stage "waiting for the live tests"
wait_for live
stage ""
end_side_jobs
echo "All tests passed."
