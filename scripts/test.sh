#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test
# on the release build, the Debian package of that build through its checks
# (installed, run and removed), the engine tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# the fuzz targets of the file readers for half a minute each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/check-tree.sh

scripts/build.sh release
# Everything; the start/stop stress is part of the live test here.
(cd build && ctest --output-on-failure -j2 -E '^live_stress$')

# The Debian package of the release build: validated, installed with apt-get,
# run, and removed without a trace.
scripts/package.sh --from build
scripts/check-package.sh

scripts/build.sh asan tests_engine
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -L engine -j2)

scripts/build.sh tsan tests_threads
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../tests/tsan.supp \
   ctest --output-on-failure -L threads -j2)

# The file readers under the fuzzer: half a minute each on their corpus here;
# scripts/fuzz.sh with a longer time for a deeper run.
scripts/fuzz.sh 30
echo "All tests passed."
