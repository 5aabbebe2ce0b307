// Argument scans of the T and G commands (a counter walks the line and each
// separator closes a field); separate so that they can be checked alone.
#pragma once

struct TraceFields {
  bool has_start;
  unsigned start;  // PC to trace from
  unsigned count;  // number of steps, at least 1
};

struct GoFields {
  bool has_start;
  unsigned start;  // PC to run from
  unsigned end;    // last address (default 0x1FFF)
};

TraceFields ScanTraceFields(const char* line);
GoFields ScanGoFields(const char* line);
