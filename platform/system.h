// Graphics mode, time, delays, shell, printer, parallel port, files, exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Starts graphics. Returns 0 on success, else an error code with its text.
int graphics_start();
const char* graphics_error_text(int code);
void graphics_close();
bool graphics_on();

struct TimeOfDay { int hour, minute, second, hundredth; };
TimeOfDay time_of_day();
void delay_ms(int ms);  // sleeps in the window; skipped headless and in the browser

// Shell: DIR lines are answered natively; any other line runs with
// /bin/sh -c. Output is shown at the text cursor.
void shell_run(const char* line);
// Interactive shell in the starting terminal (window hidden meanwhile).
void shell_interactive();

// Printer: text appended to the printer file (or piped to a command).
// Returns false when the text could not be written.
bool printer_write(const char* s);

// Parallel port byte writes (0x378 data, 0x37A control).
void port_out(unsigned port, uint8_t value);
// Null, or why this platform can have no parallel port at all (then the
// writes are only recorded).
const char* port_absent_reason();

// The writes recorded while no real port is open, oldest first (the
// --parport-log file holds one line per write, e.g. "37A 04").
struct PortWrite {
  uint16_t port;
  uint8_t value;
};
const PortWrite* port_log(size_t* count);
void port_log_clear();

// Presents the screen while a program runs (window: at most ~60 times a
// second, cheap to call often; headless: nothing).
void present_if_due();
