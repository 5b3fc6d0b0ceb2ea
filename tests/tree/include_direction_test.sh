#!/usr/bin/env bash
# The include-direction check passes on the tree as it is and fails, naming
# the file, on a copy with one wrong include planted in each rule's folder:
# direct ones, and ones that leak the engine through a header of ours (the
# station's face, a header of app/).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
check=$src/scripts/check-includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$src" || { echo "FAIL: the tree itself breaks the include direction" >&2; exit 1; }

# file to plant in | include planted
cases=(
  'core/dsp.cpp|rx/spectrum.h'
  'rx/spectrum.cpp|ui/main_form.h'
  'rx/native_decoder.cpp|tx/tx_outputs.h'
  'io/wav_file.cpp|rx/front_end.h'
  'tx/tx_text.cpp|app/commands.h'
  'controls/wfall.cpp|io/wav_file.h'
  'app/decode_command.cpp|rx/do_process.h'
  'ui/main_form.cpp|io/requeue.h'
  'controls/wfall.cpp|station/station_controller.h'
  'station/station_receiver.cpp|ui/main_form.h'
  'station/spotter.cpp|app/cli_view.h'
  'station/station_snapshot.h|io/requeue.h'
  'station/spotter.h|station/station_receiver.h'
  'ui/main_form.cpp|station/station_receiver.h'
  'app/listen_command.cpp|station/station_parts.h'
  'app/cli_view.h|rx/rx_chain.h'
  'web/web_face.cpp|station/station_receiver.h'
)
failures=0
for c in "${cases[@]}"; do
  file=${c%%|*} inc=${c#*|}
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$src"/{core,rx,io,tx,station,controls,ui,web,app} "$work/tree/"
  sed -i "1i #include \"$inc\"" "$work/tree/$file"
  if out=$("$check" "$work/tree" 2>&1); then
    echo "FAIL: #include \"$inc\" in $file was not found" >&2
    failures=$((failures + 1))
  elif ! grep -q "$file:1:#include \"$inc\"" <<<"$out"; then
    echo "FAIL: the report does not name $file:1:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  fi
done
echo "include direction: $(( ${#cases[@]} - failures )) of ${#cases[@]} planted includes reported"
[ "$failures" -eq 0 ]
