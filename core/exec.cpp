// The executor: one decoded instruction on the machine state.
#include "core/exec.h"

#include "core/chip.h"
#include "core/exec_fast.h"
#include "core/peripherals.h"

int go(int index) {
  if (CurrentChip->datasheet_peripherals) {
    Execute<kChip8052>(index);
    UpdateParity();
    PeripheralsAfter(index, 0);
  } else {
    Execute(index);
    AfterInstruction();
  }
  return index;
}
