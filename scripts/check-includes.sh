#!/usr/bin/env bash
# Checks that the folders include each other only downwards:
#   core      includes nothing of ours outside core
#   rx io tx  never include ui or app (rx and tx do not know each other)
#   controls  never include ui, rx, io or tx
#   app and the window (ui outside ui/station) reach rx, io and tx only
#             through the station controller or the shared types it hands
#             out: the headers listed in SHARED below.
#   scripts/check-includes.sh [ROOT]     ROOT: the tree to check (default: this one)
# Prints each wrong include as FILE:LINE: include, and exits 1 if there is one.
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

# The engine's headers that the tools and the window may use directly:
# choosing sound devices and the rig, reading file headers, the logbook
# file, the signal survey, the signal generator and the transmit text rules.
SHARED='io/logbook_file\.h|io/rig_settings\.h|io/sound_backend\.h|io/sound_devices\.h|io/wav_file\.h|io/zer_file\.h|rx/signal_survey\.h|tx/tone_encoder\.h|tx/tone_freq\.h|tx/tx_text\.h'

status=0
# report FOLDER... -- PATTERN MESSAGE [EXCLUDE]
check() {
  local pattern=$1 message=$2 exclude=${3:-^$}
  shift 3
  local hits
  hits=$(grep -rnE --include='*.cpp' --include='*.h' "^#include \"($pattern)" "$@" 2>/dev/null |
         grep -vE "$exclude" || true)
  if [ -n "$hits" ]; then
    echo "$message:" >&2
    echo "$hits" | sed 's/^/  /' >&2
    status=1
  fi
}

check '(rx|io|tx|ui|app|controls)/' "core includes only core" '^$' core
check '(ui|app|controls)/' "rx, io and tx never include ui, app or controls" '^$' rx io tx
check 'tx/' "rx does not know tx" '^$' rx
check 'rx/' "tx does not know rx" '^$' tx
check '(rx|tx|ui|app|controls)/' "io includes only core" '^$' io
check '(ui|rx|io|tx|app)/' "controls never include ui, rx, io, tx or app" '^$' controls
window=$(find ui -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.h' | sort)
# shellcheck disable=SC2086
check '(rx|io|tx)/' "app and the window reach rx, io and tx through the station controller" \
  "\"($SHARED)\"" app $window
exit $status
