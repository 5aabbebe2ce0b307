// The few places where the core reaches the board and the keyboard. The
// application points these at the board's output pass and at the platform's
// key peek; left null, they do nothing (so the core runs and is tested alone).
#pragma once

// Called after every executed instruction with flag 0 (before CheckInterrupt).
extern void (*DrawOutputHook)(int flag);

// Character of the key waiting in the keyboard queue, without removing it;
// -1 when no key waits. Used by the timer routine's gate and counter inputs.
extern int (*WaitingKeyHook)();

// How many keys have been taken out of the keyboard queue so far; with
// WaitingKeyHook it tells a key that waits from the next one of the same
// character, so that the timer routine counts each waiting key once.
extern unsigned (*KeysTakenHook)();

// Called with each byte the program sends through the serial port, as it is
// sent (the board's serial view, a serial log). Left null, nothing is told.
extern void (*SerialSentHook)(int byte);
