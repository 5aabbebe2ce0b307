// What the platform's own files share about the two backends.
#pragma once

#include <cstdint>
#include <string>

extern bool g_headless;  // the headless backend is in use
extern bool g_graphics;  // graphics are on

// Headless keys (from the keystroke script). A waiting read that finds the
// script exhausted ends the program (exit code 0).
bool headless_kbhit();
unsigned long headless_kbhit_quiet();
void headless_kbhit_skip(unsigned long n);
int headless_getch();
int headless_getch_wait();
int headless_peek();
// Headless run-time state.
bool headless_open_script(const std::string& path, std::string* err);  // "" = stdin
void headless_set_script_text(const std::string& text);
// Writes a console line that has ended to standard output. On a terminal
// the start of it may be shown already (the prompt and the typed keys):
// only the rest is written then.
void headless_write_line(const char* text, size_t n);
// Standard-stream text (`n` bytes at `s`) has been written to standard
// output.
void headless_text_written(const char* s, size_t n);
// On a terminal: the line that says a key ends the start-up picture, and at
// the end of the session a line end where the terminal's cursor is not at
// the start of a line (the shell's prompt then starts on a line of its own).
void headless_startup_key_hint();
void headless_end_session();

// Window backend (platform/sdl/window.cpp).
int window_start();         // 0, or a graphics error code
const char* window_error(); // details of the last failed start
void window_hide();
void window_destroy();
bool window_kbhit();
unsigned long window_kbhit_quiet();
void window_kbhit_skip(unsigned long n);
int window_getch();
int window_getch_blink(void (*blink)(bool on));
int window_peek();
void window_present_if_due();
// Paced runs: waits until the monotonic clock reads deadline_ns, presenting
// frames and taking events meanwhile; returns early when a key arrived.
void window_wait_until_ns(uint64_t deadline_ns);
void window_set_title(const char* text);
// Sleeps until the monotonic clock reads deadline_ns.
void window_sleep_until_ns(uint64_t deadline_ns);
// Whether the program's own pauses (delay_ms: the wait while the graphics
// screen starts) are kept: the desktop window keeps them; the page's canvas
// is on the screen before the program starts, and its visitor does not wait.
extern const bool kWindowKeepsPauses;
// Whether the console's lines go to standard output with the picture on the
// screen too: the page's console shows them; the desktop window keeps its
// terminal quiet.
extern const bool kWindowWritesTranscript;

// The monotonic clock in nanoseconds (the host's clock of paced runs).
uint64_t monotonic_ns();
// Headless paced runs: sleeps until deadline_ns; on a terminal it wakes for
// a typed key, which the next poll then reads.
void headless_wait_until_ns(uint64_t deadline_ns);
void headless_sleep_until_ns(uint64_t deadline_ns);
// A run's pace: on a terminal, when announced, a line on standard error.
void headless_show_status(const char* text, bool announce);

// Maps an SDL key press (keycode, modifier state) that produces no text to
// PC key codes; returns how many codes it stored in out (0, 1 or 2).
int window_map_key(int sym, unsigned mod, int out[2]);

// Reads one key from the terminal that started the program (used while no
// window is open); returns Esc at the end of input.
int terminal_getch();
