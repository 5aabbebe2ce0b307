// External and serial interrupts, and the timer routine.
#pragma once

void CheckInterrupt();
void CheckTimerCounter(int cycle);
