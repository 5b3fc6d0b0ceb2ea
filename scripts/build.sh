#!/usr/bin/env bash
# Configures and builds one flavour of the tree:
#   scripts/build.sh            release build in build/, with tests and benchmarks
#   scripts/build.sh app        release build in build/ of the program alone
#   scripts/build.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#   scripts/build.sh tsan       ThreadSanitizer in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DZERUN_BUILD_BENCH=ON) ;;
  app) dir=build; args=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZERUN_BUILD_BENCH=OFF) ;;
  asan) dir=build-asan; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERUN_SANITIZE=address -DBUILD_TESTING=ON -DZERUN_BUILD_BENCH=OFF) ;;
  tsan) dir=build-tsan; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERUN_SANITIZE=thread -DBUILD_TESTING=ON -DZERUN_BUILD_BENCH=OFF) ;;
  *) echo "usage: $0 [release|app|asan|tsan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
# One build at a time on this machine: a lock shared by every build of the tree.
exec 9>"/tmp/zerun-build.lock"
flock 9
cmake --build "$dir" -j "$(nproc)"
