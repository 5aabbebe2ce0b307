# The browser build's settings for the whole tree (included from the top
# CMakeLists.txt when emscripten builds): no tests or fuzz replays (they run
# against the desktop build), and what Debian's emscripten 3.1.6 needs.

set(SIM51_TESTS OFF)
set(SIM51_FUZZ_REPLAY OFF)

# emcc runs parts of itself with node. Its JavaScript optimizer must find
# Debian's acorn (node-acorn, in /usr/share/nodejs): Debian's own node looks
# there, a node from elsewhere does not.
#
# Programs that emscripten 3.1.6 builds load their .wasm with fetch where
# there is one, and the fetch built into node 18 and later cannot read a
# file: node runs without it, for emcc and as CMake's emulator of the
# programs this build makes (none of which the build runs).
#
# emcc's own page (-o x.html) would need an HTML minifier that Debian does
# not package: the build makes sim51.js, and the page is web/page's own.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch)
set(SIM51_EMCC_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch)
set(CMAKE_C_LINKER_LAUNCHER ${SIM51_EMCC_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${SIM51_EMCC_ENV})
