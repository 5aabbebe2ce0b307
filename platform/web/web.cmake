# The browser build (emscripten): the platform layer with the canvas of
# web/ in place of the SDL window, the headless backend without its PNG
# screenshots, and the parallel port that a browser lacks. Included from
# platform/CMakeLists.txt; makes the page's folder, <build>/site.

# The fonts: converted by psf2c built for this machine, not for the browser.
set(FONT16 /usr/share/consolefonts/Lat15-VGA16.psf.gz)
set(FONT8 /usr/share/consolefonts/Lat15-VGA8.psf.gz)
find_program(SIM51_HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(PSF2C ${CMAKE_CURRENT_BINARY_DIR}/psf2c-host)
add_custom_command(OUTPUT ${PSF2C}
  COMMAND ${SIM51_HOST_CXX} -std=c++20 -O1 -o ${PSF2C} ${CMAKE_CURRENT_SOURCE_DIR}/tools/psf2c.cpp -lz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/psf2c.cpp
  COMMENT "Building psf2c for this machine")
set(FONT_SRC ${CMAKE_CURRENT_BINARY_DIR}/fonts_gen.cpp)
add_custom_command(OUTPUT ${FONT_SRC}
  COMMAND ${PSF2C} ${FONT16} ${FONT8} ${FONT_SRC}
  DEPENDS ${PSF2C} ${FONT16} ${FONT8}
  COMMENT "Converting console fonts")

file(GLOB PLATFORM_SRCS CONFIGURE_DEPENDS *.cpp web/*.cpp headless/*.cpp)
list(REMOVE_ITEM PLATFORM_SRCS ${CMAKE_CURRENT_SOURCE_DIR}/headless/png.cpp)
add_library(sim51_platform STATIC ${PLATFORM_SRCS} ${FONT_SRC})
target_include_directories(sim51_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(sim51_platform PRIVATE SIM51_DATADIR="${SIM51_DATADIR}" SIM51_VERSION="${PROJECT_VERSION}")

# The program's files at start: the examples in the current directory
# (page.js copies them there from /examples) and the start-up picture where
# the program looks for it.
set(ex ${PROJECT_SOURCE_DIR}/examples)
file(GLOB SIM51_WEB_EXAMPLES CONFIGURE_DEPENDS ${ex}/*.HEX ${ex}/*.asm ${ex}/*.c ${ex}/TAVEK.INI ${ex}/README.md)
set(SIM51_WEB_FILES ${PROJECT_SOURCE_DIR}/assets/tavek.cfg ${SIM51_WEB_EXAMPLES})
set(preload "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets/tavek.cfg@${SIM51_DATADIR}/tavek.cfg")
foreach(f IN LISTS SIM51_WEB_EXAMPLES)
  get_filename_component(n ${f} NAME)
  list(APPEND preload "SHELL:--preload-file ${f}@/examples/${n}")
endforeach()

# How the program is linked for the page (app/ links sim51 with it): waits
# for keys and paced runs suspend the program (ASYNCIFY); the page reads the
# program's files through FS, and what the user keeps lives in IndexedDB
# (IDBFS).
#
# ASYNCIFY instruments every function that may be on the stack when the
# program is suspended, and takes any call through a pointer for one that
# may suspend it. The simulator's steps and the board's drawing call hooks
# through pointers but never wait: they are left as they are, which keeps
# runs at full speed. (None of them may ever wait for a key or the clock.)
set(SIM51_NEVER_SUSPENDED
  "*StepUntilFor*" "*DoStepFor*" "*SingleStepFor*" "*::RunCycles(*)" "*::Tick(*)"
  "Redraw(int)" "UpdateOutput(int)" "OutputAfterInstruction(int)" "DrawOutput(int)" "DrawBoardBelow(int)"
  "DrawInput(int)" "gfx_sync()" "put_char(char)" "ClrScr()" "*::write_text(*)" "*::present(*)"
  "port_out(*)" "*::after_step()" "kbhit_quiet()" "*::KeyOfRun(int)" "CheckTimerCounter(int)")
list(JOIN SIM51_NEVER_SUSPENDED "\n" never)
set(SIM51_NEVER_SUSPENDED_FILE ${CMAKE_CURRENT_BINARY_DIR}/never-suspended.txt)
file(WRITE ${SIM51_NEVER_SUSPENDED_FILE} "${never}\n")
add_library(sim51_web INTERFACE)
target_link_options(sim51_web INTERFACE
  -sASYNCIFY=1
  -sASYNCIFY_REMOVE=@${SIM51_NEVER_SUSPENDED_FILE}
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1
  -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS,callMain
  -lidbfs.js
  ${preload})
set_property(TARGET sim51_web APPEND PROPERTY INTERFACE_LINK_DEPENDS ${SIM51_WEB_FILES})

# The page's folder: the page, its script and style, and the program.
set(SIM51_SITE ${PROJECT_BINARY_DIR}/site)
set(page ${CMAKE_CURRENT_SOURCE_DIR}/web/page)
add_custom_target(web_site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SIM51_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${page}/index.html ${page}/page.js ${page}/page.css ${SIM51_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:sim51>/sim51.js $<TARGET_FILE_DIR:sim51>/sim51.wasm
    $<TARGET_FILE_DIR:sim51>/sim51.data ${SIM51_SITE}
  COMMENT "Making the page's folder site/"
  VERBATIM)
add_dependencies(web_site sim51)
