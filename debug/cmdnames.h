// Symbol names in a command line: each name that a symbol has is replaced
// by the symbol's address written as a number, so that the commands that
// take addresses read it as if it had been typed in hexadecimal.
#pragma once

#include <string>

#include "debug/symtab.h"

// Names begin with a letter or '_' (numbers begin with a digit); the first
// character of the line, the command letter, is kept, and so is the word
// PRN. A name that no symbol has is kept as typed when it begins with a
// letter; one that begins with '_' is an error: false, with the name in
// *unknown.
bool NamesToAddresses(const std::string& line, const SymbolTable& symbols, std::string* out,
                      std::string* unknown);
