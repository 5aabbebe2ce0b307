// Tests that need an outside program (s51, d52, sdcc, ImageMagick's
// convert, Xvfb, xdotool, ...) begin with
//
//   REQUIRE_TOOL("s51", "sdas8051");
//
// When one of them is not on PATH the test is skipped, naming it; with
// SIM51_REQUIRE_TOOLS=1 in the environment (CI sets it) the test fails
// instead, naming it, so that a green run means the checks ran.
// TOOL_MISSING("sdcc", "why") does the same for a test that has found out
// in its own way that a tool was missing (for instance, nothing was built).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace sim51_test {

// True when `tool` can be run from PATH.
inline bool HaveTool(const char* tool) {
  std::string cmd = std::string("command -v '") + tool + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// True when SIM51_REQUIRE_TOOLS=1: a missing tool fails the test.
inline bool ToolsRequired() {
  const char* v = std::getenv("SIM51_REQUIRE_TOOLS");
  return v && std::strcmp(v, "1") == 0;
}

// The first of `tools` that is not on PATH; empty when all are.
inline std::string MissingTool(std::initializer_list<const char*> tools) {
  for (const char* t : tools)
    if (!HaveTool(t)) return t;
  return "";
}

}  // namespace sim51_test

#define TOOL_MISSING(tool, why)                                                                      \
  do {                                                                                               \
    if (::sim51_test::ToolsRequired())                                                               \
      GTEST_FAIL() << "required tool missing: " << (tool) << " (" << (why) << "; SIM51_REQUIRE_TOOLS=1)"; \
    else                                                                                             \
      GTEST_SKIP() << (tool) << " is not installed (" << (why) << ")";                               \
  } while (0)

#define REQUIRE_TOOL(...)                                                                    \
  do {                                                                                       \
    std::string sim51_missing_tool_ = ::sim51_test::MissingTool({__VA_ARGS__});              \
    if (!sim51_missing_tool_.empty()) TOOL_MISSING(sim51_missing_tool_, "not found on PATH"); \
  } while (0)
