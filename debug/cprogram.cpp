// The C program model: reading the .cdb and the listings.
#include "debug/cprogram.h"

const char* CSpaceName(CSpace s) {
  switch (s) {
    case CSpace::Code: return "code";
    case CSpace::Data: return "data";
    case CSpace::Idata: return "idata";
    case CSpace::Xdata: return "xdata";
    case CSpace::Pdata: return "pdata";
    case CSpace::Bit: return "bit";
    case CSpace::Sfr: return "sfr";
    case CSpace::Sbit: return "sbit";
    case CSpace::Register: return "register";
    case CSpace::Stack: return "stack";
    case CSpace::None: break;
  }
  return "none";
}

std::string CType::Name() const { return ""; }

void CProgram::Clear() {
  types_.clear();
  variables_.clear();
  functions_.clear();
}
void CProgram::ReadCdb(const std::string&) {}
bool CProgram::ReadListing(const std::string&, const std::string&) { return false; }
const CFunction* CProgram::FunctionAt(unsigned) const { return nullptr; }
const CFunction* CProgram::FunctionNamed(const std::string&) const { return nullptr; }
std::vector<const CVariable*> CProgram::Locals(unsigned) const { return {}; }
std::vector<const CVariable*> CProgram::Statics(unsigned) const { return {}; }
std::vector<const CVariable*> CProgram::Globals() const { return {}; }
std::vector<unsigned> CProgram::LineAddresses(const std::string&, unsigned, unsigned*) const { return {}; }
bool CProgram::LineAt(unsigned, CSourceLine*) const { return false; }
bool CProgram::IsLineStart(unsigned) const { return false; }
std::vector<std::string> CProgram::SourceFiles() const { return {}; }
std::vector<unsigned> CProgram::AsmLineAddresses(const std::string&, unsigned) const { return {}; }
bool CProgram::AsmLineAt(unsigned, CSourceLine*) const { return false; }
bool CProgram::AsmFileLineAt(unsigned, CSourceLine*) const { return false; }
CObject CProgram::Locate(const CVariable&, const CFrame&, MemoryAccess&) const { return {}; }
CValue CProgram::Value(const CObject&, MemoryAccess&) const { return {}; }
std::vector<CObject> CProgram::Children(const CObject&, MemoryAccess&, unsigned, unsigned) const { return {}; }
bool CProgram::SetValue(const CObject&, const std::string&, MemoryAccess&, std::string* err) const {
  if (err) *err = "not yet";
  return false;
}
bool CProgram::Evaluate(const std::string&, const CFrame&, MemoryAccess&, CObject*, std::string* err) const {
  if (err) *err = "not yet";
  return false;
}
CFrame CProgram::FrameAt(unsigned pc, MemoryAccess&) const {
  CFrame f;
  f.pc = pc;
  return f;
}
std::vector<CFrame> CProgram::CallStack(unsigned pc, unsigned, MemoryAccess& mem, const SymbolTable*) const {
  return {FrameAt(pc, mem)};
}
