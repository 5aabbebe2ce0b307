#!/bin/sh
# Builds sim51 and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# when needed, and runs the whole suite; a compiler warning fails the build,
# and so does a run that finds no test.
# Arguments go to ctest.
set -e
top=$(cd "$(dirname "$0")" && pwd)
"$top/setup.sh" --test
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=Debug -DSIM51_SANITIZE=ON -DSIM51_TESTS=ON -DSIM51_WERROR=ON >/dev/null
cmake --build "$top/build-test" -j"$(nproc)"
cd "$top/build-test"
ctest --output-on-failure --no-tests=error -j"$(nproc)" "$@"
