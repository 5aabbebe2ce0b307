// Choice and set-up of the platform backend (the SDL window or the headless
// in-memory screen driven by a keystroke script), and the hooks tests use.
#pragma once

#include <string>

struct PlatformOptions {
  bool headless = false;
  std::string keys;         // headless keystroke script; empty: standard input
  std::string screenshot;   // PNG of the screen written at exit
  std::string printer;      // printer file or |command; empty: PRN.TXT
  std::string parport;      // ppdev device of a real parallel port
  std::string parport_log;  // the recorded port writes are written here at exit
};

// Chooses and prepares the backend (opens the keys file and the parallel
// port). Returns false with a message in *err when it cannot.
bool platform_setup(const PlatformOptions& opts, std::string* err);
const PlatformOptions& platform_options();
bool platform_headless();

// Headless sessions typed on a terminal: before each key the line editor
// waits for, the terminal's last line is brought up to what `fn` returns
// (the unfinished console line: the prompt and the keys typed after it);
// the console line that then ends is written only from where that stops.
void platform_set_prompt_source(std::string (*fn)());

// Tests: switch to the headless backend with the keystroke script `text`
// (same format as a keys file); every other option is left at its default.
void platform_use_script(const std::string& text);

// Frames the window has presented so far (0 headless): for measurements.
unsigned long window_frames();

// The recorded port writes as the --parport-log file holds them.
std::string port_log_text();

// Writes the screen as an 8-bit indexed PNG (640x480, 16 palette entries,
// pixel value = colour index). Returns false with a message in *err.
bool write_screenshot(const char* path, std::string* err);
