#!/usr/bin/env bash
# Installs the Debian packages Zerun needs, skipping those already installed.
# Needs root (or sudo).
#   scripts/install-deps.sh            what building and running need
#   scripts/install-deps.sh --package  that, and what building and checking the
#                                      Debian package add
#   scripts/install-deps.sh --test     all that, and what the tests and benchmarks add
set -euo pipefail

PACKAGES=(
  # build and run
  cmake ninja-build g++ pkg-config
  # compiler output kept between builds and clones (scripts/build.sh)
  ccache
  qt6-base-dev qt6-serialport-dev libfftw3-dev portaudio19-dev libpulse-dev libcli11-dev
  libhamlib-dev
  # the web face: HTTP and WebSocket (Boost.Beast), TLS, the password's hash
  libboost-dev libssl-dev libsodium-dev
  fonts-dejavu-core
  # the man page's source format
  scdoc
)
PACKAGE_PACKAGES=(
  # the package's dependencies (dpkg-shlibdeps) and the checks of the
  # package, its desktop entry, metadata and man page
  dpkg-dev lintian desktop-file-utils appstream man-db
)
TEST_PACKAGES=(
  # test and benchmark libraries
  googletest libgtest-dev libbenchmark-dev
  # tests: real sound server, serial ptys, X server, independent WAV files,
  # a real rig daemon (rigctld, rigctl)
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils sox socat libhamlib-utils
  xvfb xauth xdotool x11-utils imagemagick python3
  # the spot tests' collector: an IPFIX reader this project did not write
  python3-ipfix
  # the waterfall pictures read back by OCR, and the grab page in a real browser
  tesseract-ocr tesseract-ocr-eng chromium
  # the web face over TLS: a certificate made for the test
  openssl
  # the web face's page driven in that browser (puppeteer-core from npm), and
  # its viewers and hostile requests from Python
  nodejs python3-websockets
  # the window test in a comma-decimal locale (localedef and its sources)
  locales
  # the tree's format check
  clang-format
  # fuzz targets: clang with libFuzzer and its sanitizer runtimes
  clang libclang-rt-14-dev
  # benchmarks: the sensitivity plot, whole-run timing and CPU accounting
  gnuplot-nox hyperfine linux-perf
)

case "${1:-}" in
  "") ;;
  --package) PACKAGES+=("${PACKAGE_PACKAGES[@]}") ;;
  --test) PACKAGES+=("${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--package|--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ "${1:-}" = --test ]; then
  # Debian's nodejs comes without npm; other builds of it bring their own.
  command -v npm >/dev/null || $SUDO apt-get install -y --no-install-recommends npm
  # The page tests' browser driver, at the version the lock file names.
  here=$(cd "$(dirname "$0")/.." && pwd)
  if ! [ -d "$here/tests/web/node_modules/puppeteer-core" ]; then
    (cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
