// The debugger's breakpoint sets (breakpoints.h).
#include "dap/breakpoints.h"

#include <algorithm>

#include "core/machine.h"

std::vector<CodeBreakpoint> Breakpoints::Replace(CodeBreakKind kind, const std::string& group,
                                                        std::vector<CodeBreakpoint> set) {
  code_.erase(std::remove_if(code_.begin(), code_.end(),
                             [&](const CodeBreakpoint& b) { return b.kind == kind && b.group == group; }),
              code_.end());
  for (CodeBreakpoint& b : set) {
    b.kind = kind;
    b.group = group;
    if (b.id == 0) b.id = NextId();
    code_.push_back(std::move(b));
  }
  Recount();
  return Group(kind, group);
}

std::vector<CodeBreakpoint> Breakpoints::Group(CodeBreakKind kind, const std::string& group) const {
  std::vector<CodeBreakpoint> out;
  for (const CodeBreakpoint& b : code_)
    if (b.kind == kind && b.group == group) out.push_back(b);
  return out;
}

void Breakpoints::Recount() {
  std::fill(count_.begin(), count_.end(), 0);
  for (const CodeBreakpoint& b : code_)
    if (b.verified)
      for (unsigned a : b.addrs) ++count_[a & 0xFFFF];
}

std::vector<const CodeBreakpoint*> Breakpoints::AllAt(unsigned pc) const {
  std::vector<const CodeBreakpoint*> out;
  for (const CodeBreakpoint& b : code_)
    if (b.verified && std::find(b.addrs.begin(), b.addrs.end(), pc & 0xFFFF) != b.addrs.end()) out.push_back(&b);
  return out;
}

void Breakpoints::ReplaceData(std::vector<DataBreakpoint> set) {
  for (DataBreakpoint& d : set)
    if (d.id == 0) d.id = NextId();
  data_ = std::move(set);
}

namespace {

// A watched byte in the terms of the core's writes; false for program
// memory, which no instruction writes.
bool watched(MemSpace s, unsigned addr, DataBreakpoint::Watched* out) {
  switch (s) {
    case MemSpace::Code: return false;
    case MemSpace::Iram: *out = {PlaceOf(WriteSpace::Idata, addr), 0xFF}; return addr <= 0xFF;
    case MemSpace::Sfr: *out = {PlaceOf(WriteSpace::Data, addr), 0xFF}; return addr >= 0x80 && addr <= 0xFF;
    case MemSpace::Xdata: *out = {PlaceOf(WriteSpace::Xdata, addr), 0xFF}; return addr <= 0xFFFF;
    case MemSpace::Bit:
      *out = {PlaceOf(WriteSpace::Data, BitByteAddress(addr)), uint8_t(1u << (addr & 7))};
      return addr <= 0xFF;
  }
  return false;
}

}  // namespace

void Breakpoints::Rearm(MemoryAccess& mem) {
  for (DataBreakpoint& d : data_) {
    d.was.resize(d.bytes.size());
    d.places.clear();
    for (size_t i = 0; i < d.bytes.size(); ++i) {
      d.was[i] = mem.Read(d.bytes[i].first, d.bytes[i].second);
      DataBreakpoint::Watched w;
      if (watched(d.bytes[i].first, d.bytes[i].second, &w)) d.places.push_back(w);
    }
  }
}

const DataBreakpoint* Breakpoints::Written(const Writes& w) const {
  for (const DataBreakpoint& d : data_)
    for (int i = 0; i < w.n; ++i) {
      const BytePlace at = PlaceOf(w.at[i].space, w.at[i].addr);
      for (const DataBreakpoint::Watched& p : d.places)
        if (p.place == at && (p.bits & w.at[i].bits)) return &d;
    }
  return nullptr;
}

const DataBreakpoint* Breakpoints::Changed(MemoryAccess& mem) {
  const DataBreakpoint* first = nullptr;
  for (DataBreakpoint& d : data_) {
    for (size_t i = 0; i < d.bytes.size() && i < d.was.size(); ++i) {
      const int now = mem.Read(d.bytes[i].first, d.bytes[i].second);
      if (now != d.was[i]) {
        d.was[i] = now;
        if (!first) first = &d;
      }
    }
  }
  return first;
}

std::vector<unsigned> Breakpoints::Addresses(size_t most) const {
  std::vector<unsigned> out;
  for (const CodeBreakpoint& b : code_) {
    if (!b.verified) continue;
    for (unsigned a : b.addrs) {
      if (std::find(out.begin(), out.end(), a & 0xFFFF) != out.end()) continue;
      if (out.size() == most) return out;
      out.push_back(a & 0xFFFF);
    }
  }
  return out;
}
