// The instruction table: 112 rows; the row index is an instruction's identity.
#pragma once

struct COMMAND {
  char name[15];
  char code[25];
  int time;
  int byte;
  int op;
  char style;
};

constexpr int NUM_COMMANDS = 112;
extern const COMMAND Command[NUM_COMMANDS];

// Row indices other parts rely on.
enum : int { ROW_ACALL = 0, ROW_LCALL = 46, ROW_PUSH = 83, ROW_RET = 84, ROW_RETI = 85, ROW_DB = 111 };
constexpr bool IsCallRow(int row) { return row == ROW_ACALL || row == ROW_LCALL; }
constexpr bool IsReturnRow(int row) { return row == ROW_RET || row == ROW_RETI; }
