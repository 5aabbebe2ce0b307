// The chip in force, and the one --standard selects.
#include "core/chip.h"

const Chip* CurrentChip = &kBoardChip;
const Chip* StandardChip = &kChip8052;
