#!/bin/sh
# Builds sim51 and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# when needed, and runs the whole suite; a compiler warning fails the build,
# and so does a run that finds no test. The browser build (build-web, as
# web.sh makes it) and the npm packages of its tests in headless Chromium
# (tests/web/node_modules) and of the debug adapter's tests
# (tests/dap/node_modules) are made first.
# Arguments go to ctest.
set -e
top=$(cd "$(dirname "$0")" && pwd)
"$top/setup.sh" --test
emcmake cmake -S "$top" -B "$top/build-web" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-web" -j"$(nproc)"
(cd "$top/tests/web" && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
(cd "$top/tests/dap" && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=Debug -DSIM51_SANITIZE=ON -DSIM51_TESTS=ON -DSIM51_WERROR=ON \
  -DSIM51_WEB_SITE="$top/build-web/site" >/dev/null
cmake --build "$top/build-test" -j"$(nproc)"
cd "$top/build-test"
ctest --output-on-failure --no-tests=error -j"$(nproc)" "$@"
