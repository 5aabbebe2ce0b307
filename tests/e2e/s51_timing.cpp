// Linked into a second build of the program, for the comparisons with s51
// only: --standard selects the 8052 with the interrupt's hardware call timed
// as s51 times it, one machine cycle where the data sheet gives two. Nothing
// else differs, so that such a build must agree with s51 cycle for cycle.
#include "core/chip.h"

namespace {
constexpr Chip AsS51Times() {
  Chip c = kChip8052;
  c.vector_cycles = 1;
  return c;
}
constexpr Chip kChip8052AsS51 = AsS51Times();
const bool kSelected = (StandardChip = &kChip8052AsS51, true);
}  // namespace
