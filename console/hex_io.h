// Console access of the assembler and the file commands. They print and read
// their answers through these two entries, which default to the graphic
// console; a test can point them elsewhere to drive the commands directly.
#pragma once

struct CmdIO {
  void (*put)(const char* s);  // as put_string
  void (*get)(char* s);        // as getstring: s holds at least 71 characters
};
extern CmdIO cmdio;
