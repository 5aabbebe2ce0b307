#!/bin/sh
# Builds sim51 for the browser (emscripten) into build-web/site, a folder of
# static files that any web host serves as it is, and serves it on
# http://127.0.0.1:8051/ (the port is the first argument; --build-only
# stops after the build). Installs the Debian packages it needs first.
set -e
top=$(cd "$(dirname "$0")" && pwd)
"$top/setup.sh" --web
emcmake cmake -S "$top" -B "$top/build-web" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-web" -j"$(nproc)"
echo "The page: $top/build-web/site"
[ "$1" = "--build-only" ] && exit 0
port=${1:-8051}
echo "Serving it on http://127.0.0.1:$port/ (Ctrl-C stops)"
cd "$top/build-web/site"
exec python3 -m http.server "$port" --bind 127.0.0.1
