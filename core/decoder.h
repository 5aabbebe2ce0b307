// Recognising an instruction in ROM and producing its operands and text.
#pragma once

int FindCommandOPcode(int row, char* out);  // fixed bits into out; returns the lead
int IsEqual(const char* str1, const char* str2, int i);
// The row search by definition (bit texts over all 112 rows): 0..111 or -1.
int SearchRow(unsigned char byte);
// Row of the byte at a ROM address, from the opcode table built once from
// SearchRow (the same answer, in constant time).
int FindRow(unsigned addr);
extern signed char OpcodeRow[256];
void BuildOpcodeTable();  // fills OpcodeRow; called once at start (idempotent)
// The code address that the 'l' operand `field` of `row` at `pos` names:
// where AJMP/ACALL jump to on the chip in force, the address itself for
// LJMP/LCALL. GetCommand shows it; the operand register keeps the field.
unsigned LongOperandTarget(int row, unsigned pos, unsigned field);
// Fills the operand registers and writes the text (>= 24 chars of room).
void GetCommand(int row, unsigned pos, char* str);
// Fills the operand registers straight from the bytes, with the same effect
// on them as GetCommand but building no text (the step's hot path).
void DecodeOperands(int row, unsigned pos);
