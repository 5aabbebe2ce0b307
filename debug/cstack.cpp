// The call stack of the C program model, read from the 8051's stack in
// internal RAM: return addresses are pushed low byte first, so a return
// address with its high byte at A has its low byte at A-1. A pair counts as
// a return address when an LCALL (3 bytes) or an ACALL (2 bytes) ends just
// before it; the one that calls the frame's own function is preferred, so
// that bytes pushed between return addresses (saved registers, arguments)
// are passed over. An interrupt routine returns into the middle of code:
// its return address lies under the registers its prologue pushed. At an
// interrupt's vector itself, right after the hardware call, it is on top.
#include <cstdio>

#include "core/chip.h"
#include "core/decoder.h"
#include "core/machine.h"
#include "core/table.h"
#include "debug/cprogram.h"
#include "debug/symtab.h"

namespace {

constexpr unsigned kSp = 0x81, kPsw = 0xD0;
constexpr int kPush = 0xC0, kPop = 0xD0, kLcall = 0x12, kRet = 0x22, kReti = 0x32;

int code(MemoryAccess& mem, unsigned a) { return mem.Read(MemSpace::Code, a & 0xFFFF); }

// Bytes of the instruction whose opcode is `op`.
unsigned length_of(int op) {
  static signed char len[256];
  static bool built = false;
  if (!built) {
    for (int b = 0; b < 256; ++b) {
      const int row = SearchRow((unsigned char)b);
      len[b] = (signed char)(row < 0 ? 1 : Command[row].byte);
    }
    built = true;
  }
  return op < 0 ? 1 : unsigned(len[op & 0xFF] < 1 ? 1 : len[op & 0xFF]);
}

// The target of a call that ends just before `ret`; false when none does.
bool call_before(MemoryAccess& mem, unsigned ret, unsigned* target, unsigned* at) {
  if (ret >= 3 && code(mem, ret - 3) == kLcall) {
    const int hi = code(mem, ret - 2), lo = code(mem, ret - 1);
    if (hi >= 0 && lo >= 0) {
      *target = unsigned(hi << 8 | lo);
      *at = ret - 3;
      return true;
    }
  }
  if (ret >= 2) {
    const int op = code(mem, ret - 2), lo = code(mem, ret - 1);
    if (op >= 0 && lo >= 0 && (op & 0x1F) == 0x11) {
      *target = PageJumpTarget(*CurrentChip, ret, unsigned((op & 0xE0) << 3) | unsigned(lo));
      *at = ret - 2;
      return true;
    }
  }
  return false;
}

}  // namespace

int CProgram::RegisterBank(const CFrame& frame, MemoryAccess& mem) const {
  if (frame.outer) return frame.bank;
  const int psw = mem.Read(MemSpace::Sfr, kPsw);
  return psw < 0 ? 0 : RegisterBankOf(uint8_t(psw));
}

// The frame pointer of a function that keeps one (its prologue pushes _bp
// and copies SP to it): *bp for the frame at pc, *caller_bp the caller's.
// False for a function without one (then *caller_bp is _bp as it is).
bool CProgram::FramePointerAt(const CFunction& fn, unsigned pc, unsigned sp, MemoryAccess& mem, int* bp,
                              int* caller_bp) const {
  *bp = -1;
  if (bp_addr_ < 0) return false;
  const int cur = *caller_bp;
  // The prologue: pushes (an interrupt routine's registers), then
  // push _bp; mov _bp,sp (or mov a,sp; mov _bp,a).
  unsigned a = fn.start, push_at = ~0u, set_at = ~0u;
  for (int k = 0; k < 16 && a <= fn.end; ++k) {
    const int op = code(mem, a);
    if (op == kPush && code(mem, a + 1) == bp_addr_) {
      push_at = a;
      a += 2;
      if (code(mem, a) == 0x85 && code(mem, a + 1) == int(kSp) && code(mem, a + 2) == bp_addr_) {
        set_at = a + 3;
      } else if (code(mem, a) == 0xE5 && code(mem, a + 1) == int(kSp) && code(mem, a + 2) == 0xF5 &&
                 code(mem, a + 3) == bp_addr_) {
        set_at = a + 4;
      }
      break;
    }
    if (op == kPush || (op == 0x75 && code(mem, a + 1) == int(kPsw))) {
      a += length_of(op);
      continue;
    }
    break;
  }
  if (push_at == ~0u || set_at == ~0u) return false;
  if (pc <= push_at) {
    *bp = int(sp + 1) & 0xFF;
    return true;  // the caller's _bp is still in force
  }
  if (pc < set_at) {
    *bp = int(sp) & 0xFF;
    *caller_bp = mem.Read(MemSpace::Iram, sp & 0xFF);
    return true;
  }
  const int op = code(mem, pc);
  if ((op == kRet || op == kReti) && pc >= 2 && code(mem, pc - 2) == kPop && code(mem, pc - 1) == bp_addr_)
    return true;  // _bp is the caller's again; the frame is gone
  if (cur < 0) return false;
  *bp = cur;
  *caller_bp = mem.Read(MemSpace::Iram, unsigned(cur) & 0xFF);
  return true;
}

CFrame CProgram::FrameAt(unsigned pc, MemoryAccess& mem) const {
  CFrame f;
  f.pc = pc & 0xFFFF;
  f.fn = FunctionAt(f.pc);
  f.has_line = LineAt(f.pc, &f.where);
  const int sp = mem.Read(MemSpace::Sfr, kSp);
  f.sp = sp < 0 ? 0 : unsigned(sp);
  f.bank = RegisterBank(f, mem);
  if (f.fn) {
    int caller = bp_addr_ >= 0 ? mem.Read(MemSpace::Iram, unsigned(bp_addr_)) : -1;
    FramePointerAt(*f.fn, f.pc, f.sp, mem, &f.bp, &caller);
  }
  SavedAtReturn(f, mem);
  return f;
}

// Registers a function pushed before its call at call_at, from the start
// of the call's line: the last push lies just under the return address,
// whose high byte is at `slot`. Each found: saved[n] = its internal RAM
// address (others are left as they are).
void CProgram::SavedBeforeCall(const CFunction& fn, unsigned call_at, int slot, MemoryAccess& mem,
                               int saved[8]) const {
  unsigned from = fn.start;
  for (const LineRec& l : lines_)
    if (l.addr <= call_at && l.addr >= fn.start && l.addr > from) from = l.addr;
  std::vector<int> pushed;
  unsigned a = from;
  for (unsigned k = 0; a < call_at && k < 200; ++k) {
    const int op = code(mem, a);
    const int arg = code(mem, a + 1);
    if (op == kPush) pushed.push_back(arg);
    else if (op == kPop && !pushed.empty()) pushed.pop_back();
    else if ((arg == int(kSp) && (op == 0x75 || op == 0xF5 || op == 0x05 || op == 0x15 || (op >= 0x88 && op <= 0x8F))) ||
             (op == 0x85 && code(mem, a + 2) == int(kSp)))
      return;  // SP set otherwise: the pushes no longer tell the places
    a += length_of(op);
  }
  if (a != call_at) return;  // no call instruction there, only bytes that look like one
  for (size_t k = 0; k < pushed.size(); ++k) {
    const int reg = pushed[pushed.size() - 1 - k] - fn.bank * 8;
    const int at = slot - 2 - int(k);
    if (reg >= 0 && reg < 8 && at >= 0 && saved[reg] < 0) saved[reg] = at;
  }
}

// Just after a call returned (a step out stops there), the registers the
// caller pushed before it are still on the stack, to be popped after it:
// their values are there, not in the registers the callee used. (Nothing
// jumps to a return address: the code there pops what the call's line
// pushed.)
void CProgram::SavedAtReturn(CFrame& f, MemoryAccess& mem) const {
  unsigned target, at;
  if (!f.fn || f.fn->isr || !call_before(mem, f.pc, &target, &at) || at < f.fn->start) return;
  SavedBeforeCall(*f.fn, at, int(f.sp) + 2, mem, f.saved_regs);
}

std::vector<CFrame> CProgram::CallStack(unsigned pc, unsigned sp, MemoryAccess& mem,
                                        const SymbolTable* symbols) const {
  std::vector<CFrame> out;
  CFrame f;
  f.pc = pc & 0xFFFF;
  f.sp = sp & 0xFF;
  f.fn = FunctionAt(f.pc);
  f.has_line = LineAt(f.pc, &f.where);
  f.bank = RegisterBank(f, mem);
  SavedAtReturn(f, mem);
  int caller_bp = bp_addr_ >= 0 ? mem.Read(MemSpace::Iram, unsigned(bp_addr_)) : -1;
  auto label = [&](CFrame& fr) {
    if (fr.fn) return;
    std::string name;
    unsigned start;
    char b[16];
    if (symbols && symbols->FunctionAt(fr.pc, &name, &start)) {
      std::snprintf(b, sizeof b, "+0x%x", fr.pc - start);
      fr.label = fr.pc == start ? name : name + b;
    } else {
      std::snprintf(b, sizeof b, "0x%04x", fr.pc);
      fr.label = b;
    }
  };
  label(f);

  for (int depth = 0; depth < 64; ++depth) {
    int next_bp = caller_bp;
    if (f.fn) FramePointerAt(*f.fn, f.pc, f.sp, mem, &f.bp, &next_bp);
    out.push_back(f);
    if (f.fn && f.fn->name == "main" && !f.fn->isr) break;
    // The start of the frame's function: what the call that made it named.
    unsigned fn_start = ~0u;
    if (f.fn) {
      fn_start = f.fn->start;
    } else if (symbols) {
      std::string name;
      unsigned start;
      if (symbols->FunctionAt(f.pc, &name, &start)) fn_start = start;
    }
    const unsigned bottom = stack_start_ < 1 ? 1 : stack_start_;
    auto ret_at = [&](unsigned slot) {
      const int hi = mem.Read(MemSpace::Iram, slot), lo = mem.Read(MemSpace::Iram, slot - 1);
      return hi < 0 || lo < 0 ? -1 : (hi << 8 | lo);
    };
    int slot = -1;
    unsigned call_at = 0;
    bool interrupted = false;
    std::vector<int> isr_pushed;  // what the routine's prologue pushed, in order
    if (f.fn && f.fn->isr) {
      // Under the registers the prologue pushed before pc.
      for (unsigned a = f.fn->start, k = 0; k < 24 && a < f.pc; ++k) {
        const int op = code(mem, a);
        if (op == kPush) isr_pushed.push_back(code(mem, a + 1));
        else if (!(op == 0x75 && code(mem, a + 1) == int(kPsw))) break;
        a += length_of(op);
      }
      const unsigned pushes = unsigned(isr_pushed.size());
      for (unsigned s = f.sp >= pushes ? f.sp - pushes : 0; s > bottom && s <= 0xFF; --s) {
        const int r = ret_at(s);
        if (r >= 0 && (FunctionAt(unsigned(r)) || (symbols && symbols->CodeAt(unsigned(r))) || functions_.empty())) {
          slot = int(s);
          break;
        }
        if (s + 8 < f.sp - pushes) break;  // only bytes pushed in the body lie between
      }
      interrupted = slot >= 0;
    } else if (!f.fn && out.size() == 1 && f.pc >= 3 && f.pc <= 0x2B && (f.pc & 7) == 3 && ret_at(f.sp) >= 0 &&
               (FunctionAt(unsigned(ret_at(f.sp))) || functions_.empty())) {
      // Stopped at an interrupt's vector (03, 0B ... 2B) outside any
      // function: the hardware call just pushed the return address.
      slot = int(f.sp);
      interrupted = true;
    } else {
      int fallback = -1;
      unsigned fallback_call = 0;
      for (unsigned s = f.sp; s > bottom && s <= 0xFF; --s) {
        const int r = ret_at(s);
        unsigned target, at;
        if (r < 0 || !call_before(mem, unsigned(r), &target, &at)) continue;
        if (target == fn_start) {
          slot = int(s);
          call_at = at;
          break;
        }
        if (fallback < 0 && (FunctionAt(unsigned(r)) || functions_.empty())) fallback = int(s), fallback_call = at;
      }
      if (slot < 0 && fallback >= 0) slot = fallback, call_at = fallback_call;
    }
    if (slot < 0) break;
    f.ret_slot = slot;
    out.back().ret_slot = slot;

    CFrame c;
    c.pc = unsigned(ret_at(unsigned(slot))) & 0xFFFF;
    c.sp = unsigned(slot - 2) & 0xFF;
    c.fn = FunctionAt(c.pc);
    c.outer = true;
    c.bank = c.fn ? c.fn->bank : 0;
    c.interrupted = interrupted;
    // The call's line (the return address may begin the next one); the
    // interrupted instruction's.
    c.has_line = LineAt(interrupted ? c.pc : call_at, &c.where);
    if (interrupted) {
      // An interrupt leaves every register as it was, unless the routine
      // uses the same bank: then its prologue pushed them, the first push
      // just above the return address.
      for (int n = 0; n < 8; ++n) c.saved_regs[n] = c.bank * 8 + n;
      if (unsigned(slot) + isr_pushed.size() == f.sp)
        for (size_t k = 0; k < isr_pushed.size(); ++k) {
          const int reg = isr_pushed[k] - c.bank * 8;
          if (reg >= 0 && reg < 8) c.saved_regs[reg] = slot + 1 + int(k);
        }
    } else if (c.fn) {
      SavedBeforeCall(*c.fn, call_at, slot, mem, c.saved_regs);
    }
    label(c);
    caller_bp = next_bp;
    f = c;
    if (f.sp <= bottom) {
      int dummy = caller_bp;
      if (f.fn) FramePointerAt(*f.fn, f.pc, f.sp, mem, &f.bp, &dummy);
      out.push_back(f);
      break;
    }
  }
  return out;
}
