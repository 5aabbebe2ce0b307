// The symbols of a loaded program: names with their address and address
// space, the functions' address ranges, and the look-ups the listing, the
// trace and the command line make. Built when a program's symbol file is
// read; nothing here is consulted while a program runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class Space : unsigned char {
  Code,     // program memory: labels, functions, constants
  Data,     // internal RAM below the SFRs (direct addresses 00-7F)
  XData,    // external RAM
  Sfr,      // special function registers and their bits
  Bit,      // bit variables
  Unknown,  // the file gave no space (a .noi)
};

struct Symbol {
  std::string name;  // as the file has it (C names carry a leading '_')
  unsigned addr;
  Space space;
};

class SymbolTable {
 public:
  void Clear();
  bool Empty() const { return symbols_.empty(); }
  size_t Size() const { return symbols_.size(); }

  // Adds a symbol; the same name at the same address is kept once, with
  // the most definite space that any file gave it.
  void Add(const std::string& name, unsigned addr, Space space);
  // A function's code runs from `start` to `last` (its RET), both included.
  void AddFunction(const std::string& name, unsigned start, unsigned last);
  // An area of program memory whose place is known (a relocatable area of
  // a linker map): a label in it reaches no further than the area's end.
  void AddCodeArea(unsigned start, unsigned size);

  // The symbol of a typed name, without regard to case; a code symbol wins
  // over others of the same name, and NAME also finds _NAME (C's names).
  const Symbol* Find(const std::string& name) const;

  // Code labels at an address, in the order they were added.
  std::vector<const Symbol*> LabelsAt(unsigned addr) const;
  // The first code label at an address, or null.
  const Symbol* CodeAt(unsigned addr) const;
  // The first internal-RAM variable at a direct address, or null.
  const Symbol* DataAt(unsigned addr) const;

  // The function (or, without function ranges, the nearest code label at or
  // below) that holds a code address; false when none does.
  bool FunctionAt(unsigned addr, std::string* name, unsigned* start) const;
  // The range of the function that holds a code address (from a .cdb).
  bool FunctionRange(unsigned addr, unsigned* start, unsigned* last) const;

  const std::vector<Symbol>& All() const { return symbols_; }

 private:
  struct Function {
    std::string name;
    unsigned start;
    unsigned last;
  };
  struct Area {
    unsigned start;
    unsigned end;  // one past the last byte
  };
  // A symbol serves as a code label when it is in program memory, or when
  // its space is unknown and no symbol is known to be in program memory
  // (a .noi: then every name of unknown space may be one).
  bool IsCode(const Symbol& s) const;

  std::vector<Symbol> symbols_;
  std::vector<Function> functions_;
  std::vector<Area> areas_;
  bool code_known_ = false;
};
