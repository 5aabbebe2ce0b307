// The host's time for runs paced to the simulated chip: a monotonic clock in
// nanoseconds and a wait until a time on it. The backends wait in their own
// way (the window keeps presenting and taking key events while it waits, a
// terminal wakes for a typed key); tests put a fake clock in their place, so
// that no test waits on the wall clock.
#pragma once

#include <cstdint>
#include <string>

struct HostTime {
  uint64_t (*now_ns)();
  // Returns at `deadline_ns` on the clock of now_ns, or earlier when a key
  // has arrived for the running program (the caller asks again).
  void (*wait_until_ns)(uint64_t deadline_ns);
  // Returns at `deadline_ns`, whatever arrives meanwhile (the program's
  // own pauses, such as a parallel port's handshake).
  void (*sleep_until_ns)(uint64_t deadline_ns);
};

// The host's time in force: the monotonic clock and the backend's wait,
// unless a test replaced them.
const HostTime& host_time();
// Tests: replaces the clock and the waits (null pointers bring the host's back).
void set_host_time(const HostTime& t);

// Shows what a run's pace is (the clock, the factor and the speed reached):
// the window puts it in its title; a session on a terminal prints it on
// standard error when `announce` (a change the user asked for); a script
// shows nothing. Never part of the screen or the transcript.
void show_run_speed(const std::string& text, bool announce);
