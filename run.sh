#!/bin/sh
# Builds sim51 when needed and starts it in examples/ (a window where a
# display exists, else headless on this terminal). Arguments go to sim51.
set -e
top=$(cd "$(dirname "$0")" && pwd)
"$top/setup.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DSIM51_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target sim51 >/dev/null
cd "$top/examples"
if [ -n "$DISPLAY$WAYLAND_DISPLAY" ]; then
  exec "$top/build/app/sim51" "$@"
else
  exec "$top/build/app/sim51" --headless "$@"
fi
