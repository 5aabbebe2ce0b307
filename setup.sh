#!/bin/sh
# Installs the Debian packages that building and running sim51 need (the
# debug adapter's JSON comes from nlohmann-json), when any is missing
# (apt-get update first). With --test, also what the tests use: the
# test libraries, a virtual display for the window tests, the 8051 tools the
# examples and the cross-checks run (sdcc, s51, d52), ImageMagick and GTKWave
# (whose converters read the waveforms back), python3 for the SDCC
# regression harness's case generator and node with npm for the debug
# adapter's test client; and what the browser build and its
# tests need (also alone, with --web): emscripten, Debian's acorn for its
# JavaScript optimizer, node with npm (for the test's packages), Chromium and
# python3 (web.sh serves the page with its http.server).
set -e
PKGS="cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev console-setup-linux nlohmann-json3-dev"
if [ "$1" = "--test" ]; then
  PKGS="$PKGS libgtest-dev libbenchmark-dev xvfb xauth xdotool sdcc sdcc-ucsim d52 imagemagick gtkwave python3"
  # The debug adapter's tests: node (npm comes below) for Microsoft's test client.
  command -v node >/dev/null 2>&1 || PKGS="$PKGS nodejs"
fi
if [ "$1" = "--test" ] || [ "$1" = "--web" ]; then
  PKGS="$PKGS emscripten node-acorn chromium python3"
  # A node installed from elsewhere brings its own npm (Debian's would not
  # install beside it).
  command -v npm >/dev/null 2>&1 || PKGS="$PKGS npm"
fi
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "setup.sh: these packages are missing and installing them needs root:$missing" >&2
    exit 1
  fi
fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
