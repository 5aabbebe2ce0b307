// The debugger's breakpoints, as many as the client sets: code breakpoints
// (on a C or assembly line, a function, an instruction address), each at an
// address of program memory, and data breakpoints (bytes whose every write
// stops a run). Nothing of the protocol: the session turns requests into
// these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/writes.h"
#include "debug/cprogram.h"

enum class CodeBreakKind { Source, Function, Instruction };

struct CodeBreakpoint {
  int id = 0;
  CodeBreakKind kind = CodeBreakKind::Source;
  std::string group;  // the set it was given in: the source path, or ""
  bool verified = false;
  std::string message;          // why not verified
  std::vector<unsigned> addrs;  // where it stops (a line's code may begin at several)
  unsigned line = 0;            // Source: the line it is on (moved to the next with code)
  std::string condition;        // Source/Function/Instruction: stops only when true (evaluated by the session)
};

// One watched byte range: the bytes' places, one by one.
struct DataBreakpoint {
  int id = 0;
  std::string data_id;
  std::string description;
  std::vector<std::pair<MemSpace, unsigned>> bytes;
  std::vector<int> was;  // the values at the last look
  // Where the bytes lie in the machine on the chip in force, and which of
  // their bits are watched (a bit variable's one bit).
  struct Watched {
    BytePlace place;
    uint8_t bits;
  };
  std::vector<Watched> places;
};

class Breakpoints {
 public:
  // Replaces the breakpoints of a kind and group (a source file's, or all
  // function or instruction breakpoints) with `set`; gives each an id and
  // returns them as kept.
  std::vector<CodeBreakpoint> Replace(CodeBreakKind kind, const std::string& group,
                                      std::vector<CodeBreakpoint> set);
  // The breakpoints of a kind and group, in the order they were given.
  std::vector<CodeBreakpoint> Group(CodeBreakKind kind, const std::string& group) const;
  // True when a verified code breakpoint stops at `pc` (constant time).
  bool At(unsigned pc) const { return count_[pc & 0xFFFF] != 0; }
  // The distinct addresses where verified code breakpoints stop, at most
  // `most` of them (more are there when `most` come back).
  std::vector<unsigned> Addresses(size_t most) const;
  // The breakpoints at `pc`.
  std::vector<const CodeBreakpoint*> AllAt(unsigned pc) const;

  void ReplaceData(std::vector<DataBreakpoint> set);
  const std::vector<DataBreakpoint>& Data() const { return data_; }
  bool HasData() const { return !data_.empty(); }
  // Reads the watched bytes again and finds where they lie (after a stop,
  // a write by the user, a launch).
  void Rearm(MemoryAccess& mem);
  // The first data breakpoint of which `w` writes a byte (of a bit's
  // breakpoint, the bit), or null.
  const DataBreakpoint* Written(const Writes& w) const;
  // The first data breakpoint whose bytes changed since the last look (all
  // are brought up to date), or null.
  const DataBreakpoint* Changed(MemoryAccess& mem);

  int NextId() { return ++last_id_; }

 private:
  void Recount();

  std::vector<CodeBreakpoint> code_;
  std::vector<DataBreakpoint> data_;
  std::vector<uint16_t> count_ = std::vector<uint16_t>(0x10000, 0);
  int last_id_ = 0;
};
