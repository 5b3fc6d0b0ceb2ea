#!/usr/bin/env bash
# Configures and builds one flavour of the tree:
#   scripts/build.sh            release build in build/, with tests and benchmarks
#   scripts/build.sh app        release build in build/ of the program alone
#   scripts/build.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#   scripts/build.sh tsan       ThreadSanitizer in build-tsan/
#   scripts/build.sh fuzz       the fuzz targets of fuzz/ (clang, libFuzzer) in build-fuzz/
#   scripts/build.sh FLAVOUR TARGET...   only those targets (e.g. tests_engine,
#                               the programs of the tests labelled "engine")
# Where ccache is installed, compiler output is kept between builds, and with
# paths taken relative to the tree, a fresh clone of it reuses them too.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
src=.
case "$flavour" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DZERUN_BUILD_BENCH=ON) ;;
  app) dir=build; args=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZERUN_BUILD_BENCH=OFF) ;;
  asan) dir=build-asan; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERUN_SANITIZE=address -DBUILD_TESTING=ON -DZERUN_BUILD_BENCH=OFF -DZERUN_UNITY=ON) ;;
  tsan) dir=build-tsan; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERUN_SANITIZE=thread -DBUILD_TESTING=ON -DZERUN_BUILD_BENCH=OFF -DZERUN_UNITY=ON) ;;
  fuzz) dir=build-fuzz; src=fuzz; args=(-DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [release|app|asan|tsan|fuzz]" >&2; exit 2 ;;
esac
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
if command -v ccache >/dev/null; then
  launcher="env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=true;ccache"
  args+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
else
  args+=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
cmake -S "$src" -B "$dir" -G Ninja "${args[@]}" >/dev/null
# One build at a time on this machine: a lock shared by every build of the tree.
exec 9>"/tmp/zerun-build.lock"
flock 9
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
