// The executor: carries out one decoded instruction.
#pragma once

// Executes row `index` (0..110; anything else executes nothing), then runs
// the board's output pass and CheckInterrupt. Returns index.
int go(int index);
