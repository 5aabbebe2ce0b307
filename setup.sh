#!/bin/sh
# Installs the Debian packages that building, running and testing sim51 need,
# when any is missing.
set -e
PKGS="cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev console-setup-linux libgtest-dev libbenchmark-dev xvfb xauth"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
