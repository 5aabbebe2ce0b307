// The PC keyboard: a queue of PC key codes. Printable characters arrive as
// themselves, Enter 13, Esc 27, Backspace 8; function and cursor keys as 0
// followed by the scan code (F1..F10 0x3B..0x44, Up 72, Down 80, Left 75,
// Right 77).
#pragma once

constexpr int KEY_ENTER = 13, KEY_ESC = 27, KEY_BS = 8;
constexpr int SCAN_F1 = 0x3B, SCAN_F10 = 0x44, SCAN_UP = 72, SCAN_DOWN = 80,
              SCAN_LEFT = 75, SCAN_RIGHT = 77;

// Non-blocking test used by a running program (between instructions). Costs
// no system call when nothing waits (the backend pumps events only now and
// then). In a headless script it sees only {RUN} keys.
bool kbhit();
// How many of the next kbhit() calls are sure to find no key and to do
// nothing but be counted (0: the next one may find a key or have work to
// do). A run may then step that many times without polling, and count the
// polls it left out with kbhit_skip (at most what kbhit_quiet returned).
unsigned long kbhit_quiet();
void kbhit_skip(unsigned long n);

// Reads one key. After kbhit() returned true it returns that key (and then
// the scan code of an extended key); otherwise it is a blocking read for a
// prompt: it waits (headless: takes the next key of an ordinary script line,
// or ends the program with exit code 0 when the script is exhausted).
int getch();

// The waiting key without removing it (after kbhit() semantics), -1 if none.
int peekch();

// Blocking read for a prompt that shows a blinking cursor: calls blink(true)
// and blink(false) alternately about twice a second while nothing waits.
int getch_blink(void (*blink)(bool on));

// The start-up picture waits for a key: where it cannot be seen, on a
// terminal that a headless session is typed on, a line says so. Elsewhere
// (the window, a script, a pipe) nothing is written.
void startup_key_hint();

// How many keys have been taken out of the queue so far (each getch() that
// returns a key counts one; an extended key's 0 and scan code count as one).
unsigned key_serial();
