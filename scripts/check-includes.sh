#!/usr/bin/env bash
# Checks that the folders include each other only downwards, following every
# include of our own headers through to the end:
#   core      includes nothing of ours outside core
#   io        core
#   rx, tx    core and io (rx and tx do not know each other)
#   station   the engine (core, io, rx, tx); never ui, app or controls
#   controls  core only
#   ui, web, app  the station only through its face (FACE below), and of the
#             engine's headers only the few shared ones that choose devices
#             and the rig, read file headers and make signals (SHARED
#             below); what those include is theirs
#   the face  the station's face headers, to their last include, name no
#             io, rx or tx header: a face never holds a part of the engine
#   scripts/check-includes.sh [ROOT]     ROOT: the tree to check (default: this one)
# Prints each wrong include as FILE:LINE:#include "HEADER" (with the way
# through our headers when it is not direct), and exits 1 if there is one.
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
exec python3 - "$root" <<'PY'
import os
import re
import sys

root = sys.argv[1]
FACE = {
    "station/station_controller.h",
    "station/station_snapshot.h",
    "station/file_survey.h",
    "station/spotter.h",
}
SHARED = {
    "io/logbook_file.h",
    "io/rig_models.h",
    "io/sound_backend.h",
    "io/sound_devices.h",
    "io/wav_file.h",
    "io/zer_file.h",
    "tx/tone_encoder.h",
    "tx/tone_freq.h",
    "tx/tx_text.h",
}
FOLDERS = ("core", "io", "rx", "tx", "station", "controls", "ui", "web", "app")
# What each folder may include directly, and the rule's words.
ALLOWED = {
    "core": ({"core"}, "core includes only core"),
    "io": ({"core", "io"}, "io includes only core"),
    "rx": ({"core", "io", "rx"}, "rx includes core and io (never tx, the station, ui or app)"),
    "tx": ({"core", "io", "tx"}, "tx includes core and io (never rx, the station, ui or app)"),
    "station": ({"core", "io", "rx", "tx", "station"},
                "the station includes the engine, never ui, app or controls"),
    "controls": ({"core", "controls"}, "controls include only core"),
}
INCLUDE = re.compile(r'^#include "([^"]+)"')


def includes(path):
    """(line, header) of each include of ours in the file at path."""
    out = []
    try:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m and m.group(1).split("/")[0] in FOLDERS:
                    out.append((n, m.group(1)))
    except FileNotFoundError:
        pass
    return out


def files():
    for folder in FOLDERS:
        top = os.path.join(root, folder)
        for dirpath, _, names in os.walk(top):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


problems = {}  # rule: [lines]


def report(rule, text):
    problems.setdefault(rule, []).append(text)


def walk(start, ok, stop=lambda h: False):
    """The headers of ours reached from start (not through stop headers)
    that ok refuses: (line of start, way, header)."""
    bad = []
    for line, header in includes(start):
        seen = {start}
        todo = [(header, [header])]
        while todo:
            h, way = todo.pop()
            if h in seen:
                continue
            seen.add(h)
            if not ok(h):
                bad.append((line, way))
                continue
            if stop(h):
                continue
            todo.extend((n, way + [n]) for _, n in includes(h))
    return bad


def folder_of(path):
    return path.split("/")[0]


for f in sorted(files()):
    top = folder_of(f)
    if top in ALLOWED:
        allowed, rule = ALLOWED[top]
        for line, header in includes(f):
            if folder_of(header) not in allowed:
                report(rule, f'{f}:{line}:#include "{header}"')
    if f in FACE:
        rule = "the station's face names no io, rx or tx header, however deep"
        for line, way in walk(f, lambda h: folder_of(h) in ("core", "station") and
                              (folder_of(h) == "core" or h in FACE)):
            report(rule, f'{f}:{line}:#include "{way[0]}"' +
                   (" (" + " -> ".join(way) + ")" if len(way) > 1 else ""))
    if top in ("ui", "web", "app"):
        rule = ("app, the window and the web face reach the engine through the station's face "
                "and the shared headers only, however deep")

        def fits(h):
            fh = folder_of(h)
            if fh in ("io", "rx", "tx"):
                return h in SHARED
            if fh == "station":
                return h in FACE
            return True

        for line, way in walk(f, fits, stop=lambda h: h in SHARED):
            report(rule, f'{f}:{line}:#include "{way[0]}"' +
                   (" (" + " -> ".join(way) + ")" if len(way) > 1 else ""))

for rule, lines in problems.items():
    print(rule + ":", file=sys.stderr)
    for line in lines:
        print("  " + line, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
