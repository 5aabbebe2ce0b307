// Start-up, the command loop and the small commands the loop carries out
// itself (HELP, TIME, CLS, SWAP, DOS, DIR, QUIT and the "What ?" answers).
#include "console/cmdloop.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/console.h"
#include "board/output.h"
#include "board/place.h"
#include "console/assembler.h"
#include "console/compile.h"
#include "console/disasm.h"
#include "console/envfile.h"
#include "console/hexfile.h"
#include "console/regmem.h"
#include "console/runctl.h"
#include "core/hooks.h"
#include "debug/cmdnames.h"
#include "debug/debuginfo.h"
#include "core/machine.h"
#include "core/step.h"
#include "image/pcx.h"
#include "link/link.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/textio.h"

namespace {

constexpr int kLineSize = 80;

void upper(char* s) {
  for (; *s; ++s) *s = char(std::toupper((unsigned char)*s));
}

bool has(const char* line, const char* word) { return std::strstr(line, word) != nullptr; }

// LOAD and SAVE name the environment as the program always spelt it
// (ENVIORNMENT) or as English does (ENVIRONMENT). Neither word holds
// another command word, so the keyword search finds LOAD or SAVE first.
bool has_env_word(const char* line) { return has(line, "ENVIORNMENT") || has(line, "ENVIRONMENT"); }

// Waits for one key and consumes it whole (an extended key's scan code too).
void wait_key() {
  if (getch() == 0) getch();
}

// Clears the whole screen (pixels only; the console buffer keeps its text).
void clear_screen() {
  gfx_setviewport(0, 0, SCREEN_W - 1, SCREEN_H - 1, true);
  gfx_clearviewport();
}

void repaint_all() {
  out.Dot16Flag = 0;
  out.Seg138Flag = 0;
  Redraw(1);
}

// A yes/no question answered through the line editor.
bool ask_yes(const char* question) {
  char ans[kLineSize] = "";
  put_string(question);
  getstring(ans);
  upper(ans);
  return ans[0] == 'Y';
}

// "Input File name:" and one word, through the standard streams.
void ask_file_name(char* name, size_t n) {
  std_printf("Input File name:");
  name[0] = '\0';
  std_read_word(name, n);
}

int waiting_key() { return peekch(); }

void do_time() {
  TimeOfDay t = time_of_day();
  char buf[kLineSize];
  std::snprintf(buf, sizeof buf, "\nThe current time is %2d:%02d:%02d.%02d\n", t.hour % 12,
                t.minute, t.second, t.hundredth);
  put_string(buf);
}

void do_dos() {
  graphics_close();
  std_printf("\n\nTYPE 'EXIT' and you will return to program.");
  shell_interactive();
  graphics_start();  // a failed restart is not reported
  clear_screen();
  repaint_all();
}

void do_dir(const char* line) {
  clear_screen();
  shell_run(line);
  wait_key();
  clear_screen();
  repaint_all();
}

void do_swap() {
  clear_screen();
  if (con.LimitY == 15) {
    con.LimitY = 24;
  } else {
    out.Dot16Flag = 0;
    out.Seg138Flag = 0;
    con.LimitY = 15;
    Redraw(1);
  }
}

void do_load(char* command) {
  bool text = has(command, "TEXT");
  bool env = has_env_word(command);
  if (text) LoadText(command, -1);
  if (env) {
    char name[kLineSize];
    ask_file_name(name, sizeof name);
    if (LoadINI(name)) put_string("\n Load Complete ! ");
  }
  if (!text && !env) put_string("\n What ? (ENVIORNMENT) ");
}

void do_save(const char* command) {
  if (!has_env_word(command)) {
    put_string("\n What ? (ENVIORNMENT) ");
    return;
  }
  char name[kLineSize];
  ask_file_name(name, sizeof name);
  if (SAVEINI(name)) put_string("\n Save Complete ! ");
}

// QUIT: true when the program is to end. A save that was asked for and
// failed keeps the program running, so that nothing is lost unnoticed.
bool do_quit() {
  if (ask_yes("\nDo you want to save TAVEK enviorment? ")) return SAVEINI("TAVEK.INI");
  return true;
}

// The commands that take addresses read symbol names as their addresses.
// Only the line as dispatched by its first letter is rewritten, so that a
// name holding a command word still selects that command.
bool takes_symbols(char c) { return c == 'H' || c == 'U' || c == 'T' || c == 'G' || c == 'P'; }

}  // namespace

void HELP() {
  static const char* const kHelp[] = {
      "\n",
      "\nDo with the file using follow instrument ...",
      "\n   L filename  or W filename or  LOAD [] or SAVE []",
      "\nModify experiment region by ...",
      "\n   Open or Close or Set [something] ",
      "\n       something: ALL DIP0 DIP1 LED0 LED1 SEG0 SEG1 SEG2 KEYB DOT16 DOT 5",
      "\nRun program using follow instrument ...",
      "\n   G[]+[] or P[]+[] or T[]+[]",
      "\nLook Data using follow instrument ...",
      "\n   DI[] or D[] or DP[] ",
      "\nModify Data using follow instrument ...",
      "\n   EI[] or E[] or EP[] or M[something]",
      "\n                  something like  P1 P0 PSW TCON TMOD DPH ....",
      "\nOther important instrument ...",
      "\n   A[]:assembly or U[]+[]:disassembly or H[0..3]:breakpoint",
  };
  for (const char* s : kHelp) put_string(s);
}

bool Dispatch(char* command) {
  // Keywords first, anywhere in the line, in this order.
  if (has(command, "QUIT")) return do_quit();
  if (has(command, "HELP")) HELP();
  else if (has(command, "DOWNLOAD")) DOWNLOAD();
  else if (has(command, "LIST")) LIST();
  else if (has(command, "COMPILE")) Compile(-1, -1);
  else if (has(command, "DOS")) do_dos();
  else if (has(command, "REPORT")) {
    if (has(command, "CLOCK")) Report(command);
    else put_string("\n What ? (CLOCK) ");
  }
  else if (has(command, "RESET")) Reset(command);
  else if (has(command, "TIME")) do_time();
  else if (has(command, "DIR")) do_dir(command);
  else if (has(command, "LOAD")) do_load(command);
  else if (has(command, "CLS")) ClrScr();
  else if (has(command, "SET")) SET(command);
  else if (has(command, "OPEN")) OPEN(command);
  else if (has(command, "SAVE")) do_save(command);
  else if (has(command, "CLOSE")) CLOSE(command);
  else if (has(command, "SWAP")) do_swap();
  else {
    // Then the first letter.
    char named[2 * kLineSize];
    if (takes_symbols(command[0]) && !dbg.symbols.Empty()) {
      std::string line, unknown;
      if (!NamesToAddresses(command, dbg.symbols, &line, &unknown)) {
        put_string(("\nNo symbol " + unknown).c_str());
        return false;
      }
      if (line.size() >= sizeof named) {
        put_string("\nLine too long");
        return false;
      }
      std::snprintf(named, sizeof named, "%s", line.c_str());
      command = named;
    }
    switch (command[0]) {
      case 'L': LoadHex(command); break;
      case 'W': WriteHex(command); break;
      case 'D': DumpRom(command); break;
      case 'H': SetBreak(command); break;
      case 'U': UnAssembly(command); break;
      case 'T': Trace(command); break;
      case 'G': Go(command); break;
      case 'P': Step(command); break;
      case 'A': Assembly(command); break;
      case 'M': ModifyRegister(command); break;
      case 'E': ModifyMemory(command); break;
      case 'B': Binery(command); break;
      case '\0': break;
      default: HELP(); break;
    }
  }
  return false;
}

// Each byte the program sends: a chip whose serial port sends by itself
// shows it in the serial view here (the board's output pass shows the
// bytes it sends itself); then the hook that was there before (the log).
namespace {
void (*serial_logged)(int byte) = nullptr;
void serial_sent(int byte) {
  if (CurrentChip->datasheet_peripherals) ShowSentByte(byte);
  if (serial_logged) serial_logged(byte);
}
}  // namespace

int sim51_main(const char* hex_file) {
  BelowConsoleHook = DrawBoardBelow;
  DrawOutputHook = OutputAfterInstruction;
  serial_logged = SerialSentHook;
  SerialSentHook = serial_sent;
  WaitingKeyHook = waiting_key;
  KeysTakenHook = key_serial;

  std_printf("sim51 - Intel 8051 simulator and debugger\n");
  std_printf("Starting the graphics screen ...\n");
  delay_ms(2000);
  initial();
  ClrScr();
  Redraw(1);
  ShowStartupPicture();
  startup_key_hint();
  wait_key();
  gfx_setviewport(160, 90, 500, 240, true);
  gfx_clearviewport();
  gfx_setviewport(0, 0, SCREEN_W - 1, SCREEN_H - 1, true);
  if (ask_yes("\nDo you want to load TAVEK enviorment? ")) LoadINI("TAVEK.INI");
  // A program named on the command line that cannot be loaded whole makes
  // the exit status 1, at the end of the session, so that a batch check
  // can tell.
  if (hex_file && !LoadHexFile(hex_file)) set_exit_status(1);

  char command[kLineSize] = "";
  for (;;) {
    put_string("\n>");
    getstring(command);
    upper(command);
    if (Dispatch(command)) break;
  }

  FreeCompileList();
  graphics_close();
  return 0;
}
