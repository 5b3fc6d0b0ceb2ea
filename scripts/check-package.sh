#!/usr/bin/env bash
# Checks the Debian package as a distribution would, then installs, runs and
# removes it:
#   scripts/check-package.sh [DEB]     (default: the newest dist/zerun_*.deb)
# 1. desktop-file-validate on its desktop entry, appstreamcli validate on its
#    metadata, lintian on the package: no error (warnings are shown).
# 2. apt-get install ./DEB, which pulls the dependencies; /usr/bin/zerun
#    --version names the package's version, zerun decode reads the installed
#    sample, zerun serve serves the installed page, man -w zerun finds the
#    man page and it renders without warnings.
# 3. apt-get remove zerun: each file that dpkg -L listed is gone, and so is
#    each folder that no other package shares.
# Needs root, as it installs the package. A zerun package installed before is
# removed first; the one installed here is removed on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 1 ]; then echo "usage: $0 [DEB]" >&2; exit 2; fi
newest=
for f in dist/zerun_*.deb; do
  [ -f "$f" ] && { [ -z "$newest" ] || [ "$f" -nt "$newest" ]; } && newest=$f
done
deb=${1:-$newest}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "no package to check: build one with scripts/package.sh" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0 installs the package: run it as root (sudo $0)" >&2
  exit 2
fi
deb=$(realpath "$deb")
version=$(dpkg-deb --field "$deb" Version)
work=$(mktemp -d)
installed_here=0
cleanup() {
  if [ $installed_here -eq 1 ] && grep -q installed <<<"$(dpkg-query -W -f='${Status}' zerun 2>/dev/null)"; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zerun >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
echo "checking $deb (zerun $version)"

# 1. The validators, on the files as the package ships them.
dpkg-deb -x "$deb" "$work/root"
desktop=$work/root/usr/share/applications/zerun.desktop
[ -f "$desktop" ] || fail "the package has no usr/share/applications/zerun.desktop"
# The validator exits with 0 on some errors: its output must be empty.
out=$(desktop-file-validate "$desktop" 2>&1) || true
[ -z "$out" ] || fail "desktop-file-validate: $out"
echo "desktop-file-validate: passed"
metainfo=("$work"/root/usr/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "the package has no AppStream metadata in usr/share/metainfo"
appstreamcli validate --no-net "${metainfo[@]}" || fail "appstreamcli validate"
lintian --allow-root --info --fail-on error "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian reports errors"
}
if [ -s "$work/lintian.log" ]; then
  echo "lintian: no errors; its other tags:"
  cat "$work/lintian.log"
else
  echo "lintian: no tags"
fi

# 2. Install, run, find the man page.
export DEBIAN_FRONTEND=noninteractive
if grep -q "ok installed" <<<"$(dpkg-query -W -f='${Status}' zerun 2>/dev/null)"; then
  echo "zerun $(dpkg-query -W -f='${Version}' zerun) was installed: removing it first"
  apt-get remove -y -qq zerun >/dev/null
fi
installed_here=1
if ! apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
  # Package lists too old to fetch a dependency: refresh them once.
  apt-get update -qq
  apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }
fi
[ "$(dpkg-query -W -f='${Status} ${Version}' zerun)" = "install ok installed $version" ] ||
  fail "dpkg does not list zerun $version as installed"
dpkg -L zerun >"$work/files"
echo "installed: $(wc -l <"$work/files") paths"

said=$(/usr/bin/zerun --version)
[ "$said" = "zerun $version" ] || fail "/usr/bin/zerun --version says \"$said\", the package is $version"
echo "zerun --version: $said"
decoded=$(cd "$work" && zerun decode /usr/share/zerun/sample-fast.zer) ||
  fail "zerun decode /usr/share/zerun/sample-fast.zer exited with $?"
grep -q "CQ CQ DE ZERUN" <<<"$decoded" ||
  fail "zerun decode of the installed sample read \"$decoded\", not its call"
echo "zerun decode /usr/share/zerun/sample-fast.zer: $decoded"
# The web face serves the installed page.
(cd "$work" && zerun encode "CQ" --speed fast -o cq.wav 2>/dev/null) || fail "zerun encode exited with $?"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$work" && exec zerun serve --play cq.wav --listen "127.0.0.1:$port" --password-file pw \
   --seconds 20 >serve.out 2>serve.err) &
serve=$!
served=""
for _ in $(seq 100); do
  served=$(python3 -c "import urllib.request; print(urllib.request.urlopen('http://127.0.0.1:$port/', timeout=2).read().decode())" 2>/dev/null) && break
  sleep 0.1
done
grep -q '<script src="app.js"' <<<"$served" || fail "zerun serve did not serve the installed page: $(cat "$work/serve.err")"
kill "$serve" 2>/dev/null || true
wait "$serve" || true
echo "zerun serve: the installed page at 127.0.0.1:$port"
page=$(man -w zerun) || {
  grep -rs "path-exclude.*man" /etc/dpkg/dpkg.cfg.d/ >&2 && echo "(dpkg is set to leave man pages out)" >&2
  fail "man -w zerun finds no page"
}
[ "$page" = /usr/share/man/man1/zerun.1.gz ] || fail "man -w zerun finds $page, not the package's page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings zerun 2>&1 >/dev/null) || true
[ -z "$warnings" ] || fail "man zerun warns: $warnings"
echo "man -w zerun: $page"

# 3. Remove, and look for what is left.
apt-get remove -y -qq zerun >/dev/null
installed_here=0
status=$(dpkg-query -W -f='${db:Status-Status}' zerun 2>/dev/null || echo not-installed)
[ "$status" = not-installed ] || fail "after apt-get remove, dpkg lists zerun as $status"
left=0
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && ! [ -L "$path" ]; then
    # A folder stays when another package has it or files of others are in it.
    dpkg -S "$path" >/dev/null 2>&1 && continue
    [ -n "$(ls -A "$path")" ] && continue
  fi
  echo "left after removal: $path" >&2
  left=$((left + 1))
done <"$work/files"
[ $left -eq 0 ] || fail "$left paths of the package are left after apt-get remove"
echo "apt-get remove zerun: none of its $(wc -l <"$work/files") paths is left"
echo "package checks passed"
