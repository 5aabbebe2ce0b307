// Readers of the symbol files that SDCC's linker and compiler write beside a
// HEX file: the NoICE file (.noi), the linker map (.map, wide or narrow
// form) and the debug file (.cdb, with C source lines).
#pragma once

#include <string>

#include "debug/clines.h"
#include "debug/symtab.h"

enum class SymFileKind { Noi, Map, Cdb, Unknown };

// The kind of a symbol file, by its extension (any case), else by its text.
SymFileKind SymFileKindOf(const std::string& path, const std::string& text);

// Each adds what the text holds; lines it does not know are skipped.
void ReadNoi(const std::string& text, SymbolTable& symbols);
void ReadMap(const std::string& text, SymbolTable& symbols);
void ReadCdb(const std::string& text, SymbolTable& symbols, CLineTable& lines);
