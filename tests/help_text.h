// The help text as the console shows it after the command line: its first
// text is an empty line, and the second starts with a newline too.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> kHelpLines = {
    "",
    "",
    "Do with the file using follow instrument ...",
    "   L filename  or W filename or  LOAD [] or SAVE []",
    "Modify experiment region by ...",
    "   Open or Close or Set [something]",
    "       something: ALL DIP0 DIP1 LED0 LED1 SEG0 SEG1 SEG2 KEYB DOT16 DOT 5",
    "Run program using follow instrument ...",
    "   G[]+[] or P[]+[] or T[]+[]",
    "Look Data using follow instrument ...",
    "   DI[] or D[] or DP[]",
    "Modify Data using follow instrument ...",
    "   EI[] or E[] or EP[] or M[something]",
    "                  something like  P1 P0 PSW TCON TMOD DPH ....",
    "Other important instrument ...",
    "   A[]:assembly or U[]+[]:disassembly or H[0..3]:breakpoint",
};
