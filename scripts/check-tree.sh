#!/usr/bin/env bash
# Checks of the tree that need no build: every C++ file is formatted as the
# tree's .clang-format says, and the engine (core, io, rx, tx and the
# station controller) includes no Qt Widgets header and links no Qt Widgets
# library, so that it builds and runs without a display, the folders
# include each other downwards only (scripts/check-includes.sh), and no
# script pipes into a reader that stops early.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/zerun-format.$$; then
  grep 'error:' /tmp/zerun-format.$$ | sed 's/:.*//' | sort -u | sed 's/^/not formatted: /' >&2
  echo "format the files above with: clang-format -i FILE" >&2
  status=1
fi
rm -f /tmp/zerun-format.$$

engine=(core io rx tx station)
widgets_dir=$(find /usr/include -maxdepth 3 -type d -path '*qt6/QtWidgets' -print -quit)
if [ -z "$widgets_dir" ]; then
  echo "cannot find the Qt Widgets headers (qt6-base-dev)" >&2
  exit 1
fi
pattern=$(ls "$widgets_dir" | grep -E '^Q[A-Za-z]+$' | paste -sd'|')
hits=$(git grep -n -E "#include *[<\"](QtWidgets/)?(QtWidgets|${pattern})[>\"]" -- "${engine[@]}" || true)
links=$(git grep -n -E 'Qt6?::Widgets|Qt6?Widgets' -- $(printf '%s/CMakeLists.txt ' "${engine[@]}") || true)
if [ -n "$hits$links" ]; then
  echo "the engine must not use Qt Widgets:" >&2
  printf '%s\n' "$hits" "$links" | sed '/^$/d' >&2
  status=1
fi
if ! scripts/check-includes.sh; then
  echo "the folders must include each other downwards only (scripts/check-includes.sh)" >&2
  status=1
fi
# A reader that stops before its writer has written everything (head, grep -q
# or -m) kills the writer with SIGPIPE when the writer is slow to finish, and
# under pipefail the pipeline fails: now and then, on a loaded machine. So does
# anything fed by yes. Read what is needed from a file or a here-string.
early=$(git grep -n -E '\|[[:space:]]*(head|grep[[:space:]]+(-[[:alnum:]]*[qm][[:alnum:]]*|--quiet|--max-count))\b|(^|[^[:alnum:]_-])yes[[:space:]]*\|' \
        -- '*.sh' .ci/run || true)
if [ -n "$early" ]; then
  echo "pipes that can fail by chance (a reader that stops early):" >&2
  sed 's/^/  /' <<<"$early" >&2
  status=1
fi
[ $status -eq 0 ] && echo "tree checks passed: formatting, no Qt Widgets in the engine, include direction," \
  "no pipe with an early-stopping reader"
exit $status
