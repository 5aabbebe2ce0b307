// The end of the program.
#pragma once

// Ends the program. A `code` of 0 (a normal end) becomes the status noted
// with set_exit_status, and 1 when an output written at exit fails.
[[noreturn]] void program_exit(int code);

// Notes the exit status of a normal end: 3 when a run reached the --limit,
// 1 when an output written as the program ran failed. A failure (1) is kept
// over a limit (3).
void set_exit_status(int code);

// The work program_exit does before the process ends (write the outputs due
// at exit, release devices and the window); it returns false when an output
// could not be written. Set once by the platform.
void set_exit_work(bool (*finish)());
