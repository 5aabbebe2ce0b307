// The chip in force and its selection.
#include "core/chip.h"

#include "core/decoder.h"
#include "core/machine.h"
#include "core/step.h"

const Chip* CurrentChip = &kBoardChip;
const Chip* StandardChip = &kChip8052;

void SelectChip(const Chip& chip) {
  CurrentChip = &chip;
  SelectStep(chip);
  BuildOpcodeTable();  // the chip's instruction times
  ResetMachine();
}
