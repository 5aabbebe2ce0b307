// Stepping: one instruction by decoding it from ROM, or from the list of
// pre-decoded nodes, then the timers; and building that list.
//
// The list stays a singly linked list of separately allocated nodes under
// CompileData0. Beside it an address-indexed table points at the node for
// each ROM address, so that a step finds its node in constant time.
#include "core/step.h"

#include <cstring>
#include <new>

#include "core/decode_fast.h"
#include "core/decoder.h"
#include "core/exec_fast.h"
#include "core/interrupt_fast.h"
#include "core/machine.h"
#include "core/table.h"

namespace {

COMPILEDATA* NodeAt[ROMSIZE];
// The list head the table was built for; a different head (a list changed
// behind the table's back) makes the table be rebuilt from the list.
COMPILEDATA* IndexedHead = nullptr;
bool IndexEmpty = true;

COMPILEDATA* NewNode() { return new (std::nothrow) COMPILEDATA{}; }

void ClearIndex() {
  if (!IndexEmpty) std::memset(NodeAt, 0, sizeof NodeAt);
  IndexEmpty = true;
  IndexedHead = nullptr;
}

void RebuildIndex() {
  ClearIndex();
  for (COMPILEDATA* n = m.CompileData0; n; n = n->next) {
    if (unsigned(n->pc) < unsigned(ROMSIZE) && !NodeAt[n->pc]) {
      NodeAt[n->pc] = n;
      IndexEmpty = false;
    }
  }
  IndexedHead = m.CompileData0;
}

// Length and duration of a row; the undefined opcode (-1) takes one byte
// and no time.
inline unsigned RowBytes(int row) { return row >= 0 && row < NUM_COMMANDS ? unsigned(Command[row].byte) : 1u; }
inline int RowTime(int row) { return row >= 0 && row < NUM_COMMANDS ? Command[row].time : 0; }

}  // namespace

COMPILEDATA* (*CompileNodeAlloc)() = NewNode;

COMPILEDATA* CompiledNodeAt(unsigned pc) {
  if (m.CompileData0 != IndexedHead) RebuildIndex();
  return pc < unsigned(ROMSIZE) ? NodeAt[pc] : nullptr;
}

int SingleStep() {
  const unsigned pc = m.PC;
  const int row = OpcodeRow[pc < unsigned(ROMSIZE) ? m.RAM[AREA_ROM][pc] : 0];
  if (row < 0) {
    m.PC = (pc + 1) & 0xFFFF;
    AfterInstruction();
    CheckTimerCounterFast(0);
    return -1;
  }
  const COMMAND& c = Command[row];
  m.PC = (pc + unsigned(c.byte)) & 0xFFFF;
  m.CLOCK += c.time;
  DecodeOperandsFast(row, pc);
  Execute(row);
  AfterInstruction();
  CheckTimerCounterFast(c.time / 12);
  return row;
}

int DoStep() {
  if (m.CompileFlag == 1) {
    if (const COMPILEDATA* n = CompiledNodeAt(m.PC)) {
      m.ShortAddress = unsigned(n->shortaddress);
      m.ShortAddress1 = unsigned(n->shortaddress1);
      m.ShortAddress2 = unsigned(n->shortaddress2);
      m.LongAddress = unsigned(n->longaddress);
      m.Data = unsigned(n->data);
      m.Bite = n->bite;
      m.Ri = n->ri;
      m.BANK = n->bank;
      const int row = n->index;
      m.PC = (m.PC + RowBytes(row)) & 0xFFFF;
      Execute(row);
      AfterInstruction();
      CheckTimerCounterFast(RowTime(row) / 12);
      return row;
    }
  }
  return SingleStep();
}

void FreeCompileList() {
  COMPILEDATA* n = m.CompileData0;
  while (n) {
    COMPILEDATA* next = n->next;
    delete n;
    n = next;
  }
  m.CompileData0 = nullptr;
  ClearIndex();
}

bool CompileRange(unsigned start, unsigned end) {
  const unsigned saved_pc = m.PC;
  FreeCompileList();
  COMPILEDATA** tail = &m.CompileData0;
  for (unsigned pc = start; pc <= end && pc < unsigned(ROMSIZE);) {
    const int row = FindRow(pc);
    if (row >= 0) DecodeOperandsFast(row, pc);
    COMPILEDATA* n = CompileNodeAlloc();
    if (!n) {
      FreeCompileList();
      m.CompileFlag = 0;
      m.PC = saved_pc;
      return false;
    }
    n->pc = int(pc);
    n->shortaddress = int(m.ShortAddress);
    n->shortaddress1 = int(m.ShortAddress1);
    n->shortaddress2 = int(m.ShortAddress2);
    n->longaddress = int(m.LongAddress);
    n->data = int(m.Data);
    n->bite = m.Bite;
    n->index = row;
    n->ri = m.Ri;
    n->bank = m.BANK;
    n->next = nullptr;
    *tail = n;
    tail = &n->next;
    NodeAt[pc] = n;
    IndexEmpty = false;
    pc += RowBytes(row);
  }
  IndexedHead = m.CompileData0;
  m.PC = saved_pc;
  m.CompileFlag = 1;
  return true;
}
