#!/usr/bin/env bash
# Quick start: installs what is missing, builds, and decodes the bundled
# sample recording with the zerun tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh app
echo "--- zerun decode data/sample-fast.zer"
build/app/zerun decode data/sample-fast.zer
