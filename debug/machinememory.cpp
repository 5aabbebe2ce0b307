// The core's machine state seen through MemoryAccess: program memory,
// internal RAM as @Ri reaches it, the SFRs, external RAM and the bit
// addresses, as the chip in force lays them out in m.RAM.
#include "core/machine.h"
#include "debug/cprogram.h"

namespace {

// Internal RAM as @Ri reaches it: on a chip with internal indirect RAM the
// upper half lies apart from the SFRs; the board chip keeps its stack in
// area 0 at SP, so the same byte serves.
unsigned iram_at(unsigned a) { return CurrentChip->internal_indirect ? IndirectAt(a) : a; }

struct CoreMemory : MemoryAccess {
  int Read(MemSpace s, unsigned addr) override {
    switch (s) {
      case MemSpace::Code: return addr < RomSize() ? MemRead(AREA_ROM, addr) : -1;
      case MemSpace::Xdata: return InArea(AREA_XRAM, addr) ? MemRead(AREA_XRAM, addr) : -1;
      case MemSpace::Iram: return addr <= 0xFF ? m.RAM[AREA_IRAM][iram_at(addr)] : -1;
      case MemSpace::Sfr: return addr >= 0x80 && addr <= 0xFF ? m.RAM[AREA_IRAM][addr] : -1;
      case MemSpace::Bit:
        if (addr > 0xFF) return -1;
        return (m.RAM[AREA_IRAM][BitByteAddress(addr)] >> (addr & 7)) & 1;
    }
    return -1;
  }
  bool Write(MemSpace s, unsigned addr, uint8_t v) override {
    switch (s) {
      case MemSpace::Code: return false;  // program memory is not written by a debugger's assignment
      case MemSpace::Xdata:
        if (!InArea(AREA_XRAM, addr)) return false;
        MemWrite(AREA_XRAM, addr, v);
        return true;
      case MemSpace::Iram:
        if (addr > 0xFF) return false;
        m.RAM[AREA_IRAM][iram_at(addr)] = v;
        return true;
      case MemSpace::Sfr:
        if (addr < 0x80 || addr > 0xFF) return false;
        m.RAM[AREA_IRAM][addr] = v;
        return true;
      case MemSpace::Bit: {
        if (addr > 0xFF) return false;
        uint8_t& b = m.RAM[AREA_IRAM][BitByteAddress(addr)];
        b = uint8_t(v ? b | (1u << (addr & 7)) : b & ~(1u << (addr & 7)));
        return true;
      }
    }
    return false;
  }
};

}  // namespace

MemoryAccess& MachineMemory() {
  static CoreMemory mem;
  return mem;
}
