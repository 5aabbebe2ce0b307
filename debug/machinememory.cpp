// The core's machine state seen through MemoryAccess.
#include "core/machine.h"
#include "debug/cprogram.h"

namespace {

struct CoreMemory : MemoryAccess {
  int Read(MemSpace, unsigned) override { return -1; }
  bool Write(MemSpace, unsigned, uint8_t) override { return false; }
};

}  // namespace

MemoryAccess& MachineMemory() {
  static CoreMemory mem;
  return mem;
}
