// The symbols and C lines of the program in ROM: one instance, filled when
// L loads a HEX file with SDCC's files beside it or from the file that
// --symbols names.
#pragma once

#include <string>
#include <vector>

#include "debug/clines.h"
#include "debug/cprogram.h"
#include "debug/symtab.h"

struct DebugInfo {
  SymbolTable symbols;
  CLineTable lines;
  CProgram program;  // the C model of a .cdb: types, variables, lines, stack
  std::vector<std::string> files;  // the files read, as found
  bool pinned = false;             // named by --symbols: L keeps them
};
extern DebugInfo dbg;

void ResetDebugInfo();

// Reads one symbol file (.noi, .map or .cdb, by name or by content) into
// the tables, then looks for the C sources its lines name. False, with the
// reason in *err, when the file cannot be read or is of no known kind.
bool LoadSymbolFile(const std::string& path, std::string* err);

// Called when L has loaded `hex`: unless the symbols are pinned, the tables
// are replaced by what NAME.NOI, NAME.MAP or NAME.CDB beside it (any case)
// hold; the .map and the .cdb are both read when both are there, the .noi
// only when neither is. Returns the console line to show, empty when no
// file was found.
std::string LoadSymbolsBeside(const std::string& hex);

// One line: how many symbols and C lines were loaded, from which files.
std::string SymbolSummary();
