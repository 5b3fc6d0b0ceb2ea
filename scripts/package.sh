#!/usr/bin/env bash
# Builds the Debian package of Zerun with CPack: dist/zerun_VERSION_ARCH.deb
# with the program, its man page, desktop entry, icon, AppStream metadata,
# sample recording, copyright file and changelog. Its library dependencies
# are computed from the program by dpkg-shlibdeps.
#   scripts/package.sh               the program built alone in build-pkg/ with
#                                    Debian's compiler and linker hardening flags
#   scripts/package.sh --from DIR    the program already built in DIR (the tests'
#                                    release build, say), without a build of its own
# Then scripts/check-package.sh checks, installs and removes it. The maintainer
# named in the package is taken from DEBFULLNAME and DEBEMAIL when both are set.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "") dir=build-pkg ;;
  --from) [ $# -eq 2 ] || { echo "usage: $0 [--from BUILD_DIR]" >&2; exit 2; }; dir=$2 ;;
  *) echo "usage: $0 [--from BUILD_DIR]" >&2; exit 2 ;;
esac
scripts/install-deps.sh --package

maintainer=()
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
  maintainer=("-DZERUN_PACKAGE_MAINTAINER=$DEBFULLNAME <$DEBEMAIL>")
fi
if [ "$dir" = build-pkg ]; then
  # As Debian builds its packages: stack protector, fortified C library
  # calls, read-only relocations bound at start (dpkg-buildflags).
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DZERUN_BUILD_BENCH=OFF "${maintainer[@]}" \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
elif [ ! -f "$dir/CPackConfig.cmake" ]; then
  echo "$dir holds no configured build of the program (no CPackConfig.cmake)" >&2
  exit 1
elif [ ${#maintainer[@]} -gt 0 ]; then
  cmake "$dir" "${maintainer[@]}" >/dev/null
fi

# CPack builds what is out of date before it installs: one build at a time
# on this machine, under the lock shared by every build of the tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(
  flock 9
  cmake --build "$dir" -j "$(nproc)"
  (cd "$dir" && cpack -G DEB -B "$work" >"$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }
) 9>/tmp/zerun-build.lock

debs=("$work"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  cat "$work/cpack.log" >&2
  echo "CPack made no single .deb in $work" >&2
  exit 1
fi
mkdir -p dist
deb=dist/$(basename "${debs[0]}")
mv "${debs[0]}" "$deb"
echo "$deb: $(du -h "$deb" | cut -f1)"
dpkg-deb --field "$deb" Package Version Architecture Depends Suggests
