// The executor: one decoded instruction on the machine state.
#include "core/exec.h"

#include "core/chip.h"
#include "core/exec_fast.h"
#include "core/peripherals.h"

int go(int index) {
  if (CurrentChip->datasheet_peripherals) {
    unsigned wrote = kWroteOutput;  // go() looks after every instruction
    MarkP1Pins();
    ExecuteRow<kChip8052, false>(m.PC, index, 0, 0, 0, 0, wrote);
    UpdateParity();
    PeripheralsAfter<kChip8052>(wrote, 0, m.PC, m.CLOCK);
  } else {
    Execute(index);
    AfterInstruction();
  }
  return index;
}
