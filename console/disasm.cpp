// The disassembler: the one-line instruction display shown after every run
// command, and the U listing with its continuation address and printer copy.
//
// Program memory is read through MemRead, so addresses from the end of the
// ROM area up read as 0 and list as NOP; nothing outside the area is read.
#include "console/disasm.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/console.h"
#include "console/symview.h"
#include "core/decoder.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "core/table.h"
#include "platform/system.h"

DisasmState dis;

namespace {

constexpr int kSteps = 15;     // instructions of a listing without an end
constexpr int kListSpan = 0x40;
constexpr int kListColumn = 25;

// Prints the line of the instruction of `row` at `sa` with its text from
// column x; with `printer` the same line also goes to the printer. Returns
// false when the printer did not take all of it.
bool print_line(int row, unsigned sa, int x, bool printer) {
  bool printed = true;
  auto to_printer = [&](const char* s) {
    if (printer && !printer_write(s)) printed = false;
  };
  char hex[8];
  char head[16];
  itoh(int(sa), hex, 4);
  std::snprintf(head, sizeof head, "\n%s : ", hex);
  put_string(head);
  to_printer(head);
  to_printer(" ");
  for (int i = 0; i < Command[row].byte; ++i) {
    char byte[16];
    ctoh(MemRead(AREA_ROM, (sa + unsigned(i)) & 0xFFFF), hex, 2);
    std::snprintf(byte, sizeof byte, " %s", hex);
    put_string(byte);
    to_printer(byte);
    to_printer(" ");
  }
  int y = console_row();
  char text[64];
  char shown[72];
  GetCommand(row, sa, text);
  std::snprintf(shown, sizeof shown, " %s ", text);
  gotopos(x, y);
  put_string(shown);
  to_printer("               ");
  to_printer(shown);
  const std::string names = OperandNames(row, sa);
  if (!names.empty()) {
    PutOnLine(names);
    to_printer(names.c_str());
  }
  return printed;
}

}  // namespace

int DisplayCommand(unsigned sa, int x) {
  sa &= 0xFFFF;
  int row = FindRow(sa);
  if (row < 0) return -1;
  print_line(row, sa, x, false);
  return row;
}

void UnAssembly(char* command) {
  bool printer = std::strstr(command, "PRN") != nullptr;
  Range r = GetRange(command);

  // Start and end are signed 16-bit addresses. The walk itself runs in a
  // wider integer, so that a range ending at 7FFF ends instead of wrapping.
  int start;
  int end;
  bool counting;
  if (r.c == 0) {
    start = int16_t(dis.asa);
    end = int16_t(dis.asa + kListSpan);
    counting = true;
  } else if (r.c == 2 || r.end == 0) {
    dis.asa = unsigned(r.start) & 0xFFFF;
    start = int16_t(r.start);
    end = int16_t(r.start + kListSpan);
    counting = true;
  } else {
    start = int16_t(r.start);
    end = int16_t(r.end);
    counting = false;
  }
  if (start > end) {
    put_string("Error !");
    return;
  }

  int steps = 0;
  int next = start;
  bool printed = true;
  while (start <= end) {
    unsigned sa = unsigned(start) & 0xFFFF;
    int row = FindRow(sa);
    if (row < 0) {
      start += 1;
    } else {
      printed = PutLabelLines(sa, printer) && printed;
      printed = print_line(row, sa, kListColumn, printer) && printed;
      start += Command[row].byte;
    }
    if (counting && ++steps == kSteps) {
      next = start;
      break;
    }
    next = start;
  }
  dis.asa = counting ? unsigned(next) & 0xFFFF : 0;
  if (!printed) put_string("\nCan't write to the printer");
}
