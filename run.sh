#!/bin/sh
# Builds sim51 when needed and starts it in examples/: in a window where a
# display exists, else headless on this terminal (keys read one by one,
# console lines printed back). Arguments go to sim51.
set -e
top=$(cd "$(dirname "$0")" && pwd)
"$top/setup.sh"
if [ ! -f "$top/build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DSIM51_TESTS=OFF >/dev/null
fi
cmake --build "$top/build" -j"$(nproc)" --target sim51 >/dev/null
# sim51 runs in examples/: an argument that names a file here (./run.sh
# PROG.HEX, --keys FILE) is passed on with its full path.
for arg in "$@"; do
  shift
  case $arg in
    -*) ;;
    *) if [ -e "$arg" ]; then arg=$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg"); fi ;;
  esac
  set -- "$@" "$arg"
done
mkdir -p "$top/examples"
cd "$top/examples"
if [ -n "$DISPLAY$WAYLAND_DISPLAY" ]; then
  exec "$top/build/app/sim51" "$@"
else
  exec "$top/build/app/sim51" --headless "$@"
fi
