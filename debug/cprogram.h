// The C program model of a program built with SDCC's --debug: its types,
// functions, variables and where they live, the C and assembly lines of its
// code, the values of its variables read from (and written to) a memory it
// is given, and its call stack. Filled from the .cdb and the listings
// (.rst/.lst) beside the HEX file; nothing here knows of any protocol.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class SymbolTable;

// The memory a value is read from: the 8051's address spaces as the
// instructions reach them.
enum class MemSpace {
  Code,   // program memory, 0000-FFFF
  Iram,   // internal RAM as @Ri reaches it, 00-FF (data 00-7F and idata 80-FF)
  Sfr,    // direct addresses 80-FF
  Xdata,  // external RAM, 0000-FFFF
  Bit,    // bit addresses 00-FF; a byte read gives 0 or 1
};

struct MemoryAccess {
  virtual ~MemoryAccess() = default;
  // The byte at an address, or -1 when the space has no byte there.
  virtual int Read(MemSpace s, unsigned addr) = 0;
  // False when the byte cannot be written (outside the space, program
  // memory that is read-only to this memory).
  virtual bool Write(MemSpace s, unsigned addr, uint8_t v) = 0;
};

// The core's machine state (m) as a MemoryAccess, on the chip in force;
// program memory reads only.
MemoryAccess& MachineMemory();

// Where SDCC put a variable (the .cdb's address-space letters).
enum class CSpace { Code, Data, Idata, Xdata, Pdata, Bit, Sfr, Sbit, Register, Stack, None };

// "code", "data", "xdata"... as SDCC's keywords without the underscores.
const char* CSpaceName(CSpace s);

struct CType;

struct CField {
  std::string name;
  unsigned offset = 0;  // bytes from the start of the structure
  const CType* type = nullptr;
};

struct CType {
  // Sfr is not made: an SFR is a char (an sfr16 an int) in the Sfr space,
  // an sbit a Bit in the Sbit space.
  enum Kind { Void, Char, Short, Int, Long, Float, Bit, Sfr, Pointer, Array, Struct, Union, Function };
  Kind kind = Void;
  unsigned size = 0;          // bytes (a bit: 1 bit, size 0)
  bool is_unsigned = false;
  // Pointer: the space it points into (None: a generic 3-byte pointer,
  // whose third byte tells the space).
  CSpace pointer_space = CSpace::None;
  const CType* target = nullptr;  // pointee, element, return type
  unsigned count = 0;             // array elements
  std::string tag;                // struct/union name
  std::vector<CField> fields;     // struct/union members, as T: gives them
  int bit_offset = -1, bit_width = 0;  // a bit-field: its bits in the byte
  // The C name: "unsigned char", "int *", "__xdata unsigned int *",
  // "struct point", "char [10]", "int [2][3]", "int (char, int)".
  std::string Name() const;
};

enum class CScope { Global, File, Local };

struct CVariable {
  std::string name;      // the C name (no leading underscore)
  CScope scope = CScope::Global;
  std::string module;    // the module (file name without .c) it is defined in
  std::string function;  // for locals: the function's C name
  int level = 0, block = 0;
  bool parameter = false;
  CSpace space = CSpace::None;
  bool placed = false;   // an address (or registers, or a stack offset) is known
  unsigned addr = 0;     // Code/Data/Idata/Xdata/Pdata/Bit/Sfr/Sbit
  std::vector<std::string> regs;  // Register: "r7", "r6"..., least significant byte first
  int stack_offset = 0;           // Stack: bytes from the frame pointer _bp
  const CType* type = nullptr;
  int key = 0;  // the .cdb's scope number (parameters precede the body's)
};

struct CFunction {
  std::string name;    // C name
  std::string module;
  std::string file;    // the C source file its lines name
  unsigned start = 0, end = 0;  // first byte, its RET (both included)
  bool has_range = false;
  bool isr = false;
  int interrupt = -1;  // the interrupt number of an ISR
  bool reentrant = false;  // keeps locals on the stack (a stack size, a stack variable)
  int bank = 0;        // register bank the function's code uses (using N)
  const CType* type = nullptr;  // the function type (return type as target)
  std::vector<const CVariable*> params, locals;
};

// A place in memory: the bytes from `addr` in `space` (as many as the type
// has; a bit: the bit address in the Bit space), or the bytes one by one
// (register variables: each byte's internal RAM address, the least
// significant first).
struct CLocation {
  bool valid = false;
  std::string why;  // why not, when not valid
  MemSpace space = MemSpace::Iram;
  unsigned addr = 0;
  std::vector<unsigned> bytes;  // when not empty: Iram addresses, LSB first
};

// A value to show, expand or set: a variable, a member, an element, the
// target of a pointer. Copyable; holds no reference into memory.
struct CObject {
  std::string name;       // as shown: "p", "x", "[3]", "*p"
  std::string expression;  // a C expression that finds it again: "s.x", "a[3]"
  const CType* type = nullptr;
  CLocation loc;
};

struct CValue {
  std::string text;       // "65 'A'", "-3", "0x1234 (xdata)", "{...}"
  std::string type_name;
  unsigned children = 0;  // members, elements or the one pointee
  bool indexed = false;   // the children are array elements ([0], [1]...)
  bool writable = false;
};

struct CSourceLine {
  std::string file;
  unsigned line = 0;
};

// One frame of the call stack, innermost first.
struct CFrame {
  unsigned pc = 0;        // the frame's PC: the stop, or the return address
  const CFunction* fn = nullptr;  // null: no C function holds pc
  CSourceLine where;      // the C line holding pc (for an outer frame, the call)
  bool has_line = false;
  unsigned sp = 0;        // SP in this frame (for an outer frame: below the return address)
  int ret_slot = -1;      // the internal RAM address of the high byte of the
                          // return address into the caller (-1: outermost)
  int bp = -1;            // the frame pointer _bp of the frame, -1 unknown
  bool interrupted = false;  // this frame was interrupted (the next inner is an ISR)
  std::string label;      // a frame without source: "name+0x12" or "0x0123"
  // Registers: the innermost frame's are those of the bank in PSW (but
  // at the return address of a call, those its line pushed before the call
  // are where they were pushed); an outer frame's registers are where its
  // call pushed them (the internal RAM address of r0..r7, -1: not saved,
  // not live across the call); an interrupted frame's where the routine
  // pushed them, else its bank's.
  bool outer = false;
  int bank = 0;           // an outer frame's bank (its function's)
  int saved_regs[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

class CProgram {
 public:
  CProgram() = default;
  // It points into itself (types, functions, variables).
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;

  void Clear();
  bool Empty() const { return functions_.empty() && variables_.empty(); }

  // Adds what a .cdb holds; lines it does not understand are skipped.
  void ReadCdb(const std::string& text);
  // Adds an assembler listing: `name` is the file (a .rst or a .lst; the
  // .rst's addresses are final, the .lst's relative to its area, used only
  // when no .rst is there); false when the text holds no listing lines.
  bool ReadListing(const std::string& name, const std::string& text);

  // Where the frame pointer _bp lives (from the linker's map: the library
  // defines it) and the stack's first byte (__start__stack); without them
  // stack variables have no place and the stack walk stops at 08.
  void SetFramePointer(unsigned addr);
  void SetStackStart(unsigned addr);

  // Functions.
  const CFunction* FunctionAt(unsigned pc) const;
  const CFunction* FunctionNamed(const std::string& name) const;
  const std::deque<CFunction>& Functions() const { return functions_; }

  // Variables: the locals and parameters of the function holding pc (all
  // its blocks), the file statics of its module, the globals.
  std::vector<const CVariable*> Locals(unsigned pc) const;
  std::vector<const CVariable*> Statics(unsigned pc) const;
  std::vector<const CVariable*> Globals() const;
  const std::deque<CVariable>& Variables() const;
  // The modules the .cdb's M: records name, in order.
  const std::vector<std::string>& Modules() const { return modules_; }

  // C lines. The addresses that begin a line of a file (the file by its
  // name as the .cdb gives it, or by its last part); when the line has no
  // code, those of the next line of the same function that has, with
  // *line_used set to it. Empty: no code for that line.
  std::vector<unsigned> LineAddresses(const std::string& file, unsigned line,
                                      unsigned* line_used = nullptr) const;
  // The C line whose code holds an address.
  bool LineAt(unsigned addr, CSourceLine* out) const;
  // True when a C line begins at the address.
  bool IsLineStart(unsigned addr) const;
  // Files named by the C lines.
  std::vector<std::string> SourceFiles() const;
  // The lines a function's code begins, by address (a line may come twice:
  // a for line's start and its step).
  struct LineStart {
    unsigned addr;
    CSourceLine where;
  };
  std::vector<LineStart> LinesOf(const CFunction& fn) const;

  // Assembly lines: of the listings read (by the listing's file name) and
  // of the .cdb's A$ records (by the module's .asm file name).
  std::vector<unsigned> AsmLineAddresses(const std::string& file, unsigned line) const;
  bool AsmLineAt(unsigned addr, CSourceLine* out) const;  // the listing's line, else the .asm's
  bool AsmFileLineAt(unsigned addr, CSourceLine* out) const;  // the .asm's line

  // Where a variable lives in a frame (registers by the bank in PSW; the
  // stack by the frame's _bp).
  CObject Locate(const CVariable& v, const CFrame& frame, MemoryAccess& mem) const;
  CValue Value(const CObject& o, MemoryAccess& mem) const;
  // Members, elements (from `start`, at most `count`), or a pointer's target.
  std::vector<CObject> Children(const CObject& o, MemoryAccess& mem, unsigned start = 0,
                                unsigned count = ~0u) const;
  bool SetValue(const CObject& o, const std::string& text, MemoryAccess& mem, std::string* err) const;
  // The variable a C name means at pc: the function's parameters and
  // locals, then its module's statics, then the globals; the name as typed,
  // else without a leading underscore, else in any case.
  const CVariable* Lookup(const std::string& name, unsigned pc) const;
  // A name as Lookup finds it, followed by .member, ->member and [index]
  // (a number), with leading *s; nothing else (no arithmetic, casts, &).
  bool Evaluate(const std::string& expr, const CFrame& frame, MemoryAccess& mem, CObject* out,
                std::string* err) const;

  // The frame of the stop alone, and the whole stack. `symbols` (may be
  // null) names frames without source.
  CFrame FrameAt(unsigned pc, MemoryAccess& mem) const;
  std::vector<CFrame> CallStack(unsigned pc, unsigned sp, MemoryAccess& mem,
                                const SymbolTable* symbols = nullptr) const;

 private:
  struct LineRec {
    unsigned addr;
    int file;
    unsigned line;
    int key;
  };
  struct AsmRec {
    unsigned addr;
    int file;
    unsigned line;
  };
  struct ListingLine {
    unsigned line;  // of the listing file, 1-based
    unsigned addr;
  };
  struct Listing {
    std::string name;
    bool relocated = false;  // a .rst
    std::vector<ListingLine> lines;
  };

  const CType* Basic(CType::Kind kind, unsigned size, bool is_unsigned);
  CType* StructType(const std::string& module, const std::string& tag);
  const CType* ParseType(const std::string& chain, const std::string& module, bool in_struct);
  void Link();
  void ResolveSizes();
  void PlaceByLabels();
  void ReadAllocation(const std::string& module, const std::string& comment, std::string* function);
  int FileIndex(const std::string& name);
  int FindFile(const std::string& file, bool assembly) const;
  // The register bank of a frame: PSW's for the innermost, else the frame's.
  int RegisterBank(const CFrame& frame, MemoryAccess& mem) const;
  void SavedBeforeCall(const CFunction& fn, unsigned call_at, int slot, MemoryAccess& mem, int saved[8]) const;
  void SavedAtReturn(CFrame& f, MemoryAccess& mem) const;
  bool FramePointerAt(const CFunction& fn, unsigned pc, unsigned sp, MemoryAccess& mem, int* bp,
                      int* caller_bp) const;

  std::deque<CType> types_;
  std::deque<CVariable> variables_;
  std::deque<CFunction> functions_;
  std::vector<const CFunction*> by_start_;    // those with a range, by start
  std::map<std::string, CType*> structs_;     // "module$tag"
  std::map<std::string, size_t> refs_;        // the .cdb's reference of a variable
  std::vector<LineRec> lines_;                // by address
  std::vector<AsmRec> asm_lines_;             // by address
  std::vector<Listing> listings_;
  std::map<std::string, unsigned> labels_;    // of the .rst listings
  std::map<std::string, std::string> allocated_;  // "module$function$local": the label it went to ("": a register or the stack)
  std::vector<std::string> files_;
  std::string module_;
  std::vector<std::string> modules_;
  unsigned pdata_page_ = 0;
  int bp_addr_ = -1;
  unsigned stack_start_ = 0x08;
};
