#!/usr/bin/env bash
# Quick start: installs what is missing, builds, and opens the station window
# playing the bundled sample recording. Where there is no display, the
# program says so and decodes the sample on the terminal instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh app
echo "--- zerun --play data/sample-fast.zer"
exec build/app/zerun --play data/sample-fast.zer
