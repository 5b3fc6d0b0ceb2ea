#!/usr/bin/env bash
# A short run of the web face's load benchmark (bench/web_load.sh): half a
# minute of live band input served to twenty viewers, with the hostile
# requests halfway. Every viewer's rows come in order and whole, every
# hostile request is refused with its status, and the station loses no
# block. The figures of a long run are the benchmark's.
#   web_load_test.sh ZERUN MAKE_BAND
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c 'import websockets' 2>/dev/null ||
  { echo "SKIP: python3-websockets is not installed"; exit 77; }
ZERUN=$(realpath "$1") MAKE_BAND=$(realpath "$2") exec "$HERE/../../bench/web_load.sh" 0.5 20
