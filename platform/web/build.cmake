# The browser build's settings for the whole tree (included from the top
# CMakeLists.txt when emscripten builds): no tests or fuzz replays (they run
# against the desktop build), and what Debian's emscripten 3.1.6 needs.

set(SIM51_TESTS OFF)
set(SIM51_FUZZ_REPLAY OFF)

# emcc runs its JavaScript optimizer with node, which must find Debian's
# acorn (node-acorn, in /usr/share/nodejs): Debian's own node looks there,
# a node from elsewhere does not.
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
