// The executor: one decoded instruction on the machine state.
#include "core/exec.h"

#include "core/exec_fast.h"

int go(int index) {
  Execute(index);
  AfterInstruction();
  return index;
}
