// Symbols and C lines in the listing and the run commands' display.
#include "console/symview.h"

#include <cstdio>

#include "board/console.h"
#include "core/decoder.h"
#include "core/machine.h"
#include "core/table.h"
#include "debug/debuginfo.h"
#include "platform/system.h"

namespace {

constexpr size_t kLineRoom = 78;  // characters a console line holds unwrapped

std::string fit(std::string s, size_t room) {
  if (s.size() > room) s.resize(room);
  return s;
}

std::string trim_left(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

// Puts `text` on a line of its own (cut to fit), on the printer too.
bool put_line(const std::string& text, bool printer) {
  std::string line(1, '\n');
  line += fit(text, kLineRoom);
  put_string(line.c_str());
  // With no printer asked for, the line counts as taken.
  return !printer || printer_write(line.c_str());
}

}  // namespace

namespace {

bool put_c_lines(unsigned addr, bool printer) {
  bool ok = true;
  for (const CLine* l : dbg.lines.At(addr)) {
    std::string text("; ");
    text += dbg.lines.FileName(l->file);
    text += ':';
    text += std::to_string(l->line);
    text += ": ";
    text += trim_left(dbg.lines.Text(*l));
    // put_line stands left of the && so that a line the printer refused does not keep later ones
    // off the console; ok still remembers the failure.
    ok = put_line(text, printer) && ok;
  }
  return ok;
}

}  // namespace

bool PutLabelLines(unsigned addr, bool printer) {
  if (dbg.symbols.Empty() && dbg.lines.Empty()) return true;
  bool ok = true;
  for (const Symbol* s : dbg.symbols.LabelsAt(addr)) ok = put_line(s->name + ":", printer) && ok;
  return put_c_lines(addr, printer) && ok;
}

void PutCLines(unsigned addr) {
  if (!dbg.lines.Empty()) put_c_lines(addr, false);
}

// Walks the letters of the row's table text, where a lower-case letter stands for an operand, and
// looks up the register that holds it. Row -1, the undefined opcode, gives no names.
std::string OperandNames(int row, unsigned pos) {
  if (dbg.symbols.Empty() || row < 0 || row >= NUM_COMMANDS) return "";
  std::string names;
  auto add = [&](const Symbol* s) {
    if (!s) return;
    names += names.empty() ? "; " : ", ";
    names += s->name;
  };
  for (const char* p = Command[row].name; *p; ++p) {
    switch (*p) {
      case 'l': add(dbg.symbols.CodeAt(LongOperandTarget(row, pos, m.LongAddress) & 0xFFFF)); break;
      case 'p': add(dbg.symbols.CodeAt(m.ShortAddress & 0xFFFF)); break;
      // ShortAddress holds a relative target or a direct address depending on the row, so the
      // letter decides whether code or data symbols are searched.
      case 'a': add(dbg.symbols.DataAt(m.ShortAddress)); break;
      case 'c': add(dbg.symbols.DataAt(m.ShortAddress1)); break;
      case 'e': add(dbg.symbols.DataAt(m.ShortAddress2)); break;
      default: break;
    }
  }
  return names;
}

std::string FunctionOf(unsigned pc) {
  std::string name;
  unsigned start;
  if (dbg.symbols.Empty() || !dbg.symbols.FunctionAt(pc & 0xFFFF, &name, &start)) return "";
  // With a function at 0x100, PC 0x11A gives "+1A"; at 0x100 itself the offset is left out.
  const unsigned off = (pc & 0xFFFF) - start;
  std::string text(1, '<');
  text += name;
  if (off) {
    text += '+';
    text += hex(off);
  }
  text += '>';
  return text;
}

void PutOnLine(const std::string& text) {
  if (text.empty()) return;
  const size_t used = con.Px < 0 ? 0 : size_t(con.Px);
  // Without this test the unsigned subtraction below would wrap on a full line and the text would
  // go out uncut.
  if (used >= kLineRoom) return;
  put_string(fit(text, kLineRoom - used).c_str());
}

// The range is asked for only when a C line begins at pc, so start and last hold nothing usable
// after false.
bool AtCLine(unsigned pc, unsigned* start, unsigned* last) {
  return !dbg.lines.At(pc & 0xFFFF).empty() && dbg.symbols.FunctionRange(pc & 0xFFFF, start, last);
}

// The 8051 stack grows upward, so a larger SP means a deeper call. With sp0 at 20 hex, a call
// raises SP to 22 and the step runs on; the function's own RET leaves 1E and ends it.
bool EndsCLineStep(unsigned pc, unsigned sp, unsigned start, unsigned last, unsigned sp0) {
  const bool inside = pc >= start && pc <= last;
  // The SP test keeps a recursive call from ending the step at a C line of the inner copy.
  if (inside) return sp <= sp0 && !dbg.lines.At(pc).empty();
  return sp < sp0;  // returned from the function
}
