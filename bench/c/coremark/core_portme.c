/* CoreMark's port to the 8052 (see core_portme.h): the seeds, the timing
   by port51's clock, the serial port started, and the end of the run. */
#include "coremark.h"
#include "core_portme.h"

#if VALIDATION_RUN
volatile ee_s32 seed1_volatile = 0x3415;
volatile ee_s32 seed2_volatile = 0x3415;
volatile ee_s32 seed3_volatile = 0x66;
#endif
#if PERFORMANCE_RUN
volatile ee_s32 seed1_volatile = 0x0;
volatile ee_s32 seed2_volatile = 0x0;
volatile ee_s32 seed3_volatile = 0x66;
#endif
#if PROFILE_RUN
volatile ee_s32 seed1_volatile = 0x8;
volatile ee_s32 seed2_volatile = 0x8;
volatile ee_s32 seed3_volatile = 0x8;
#endif
volatile ee_s32 seed4_volatile = ITERATIONS;
volatile ee_s32 seed5_volatile = 0;

static CORETIMETYPE start_time_val, stop_time_val;

void start_time(void) { start_time_val = port51_start(); }

void stop_time(void) { stop_time_val = port51_ticks(); }

/* Ticks of timer 0's overflows (65536 machine cycles each). */
CORE_TICKS get_time(void) { return stop_time_val - start_time_val; }

secs_ret time_in_secs(CORE_TICKS ticks) { return port51_seconds(ticks); }

ee_u32 default_num_contexts = 1;

void portable_init(core_portable *p, int *argc, char *argv[])
{
  (void)argc;
  (void)argv;
  port51_init();
  p->portable_id = 1;
}

/* After the results: the simulated time to the millisecond, then the end
   where the simulators stop. */
void portable_fini(core_portable *p)
{
  p->portable_id = 0;
  printf("Simulated time   : %lu ms at 11.0592 MHz\n", port51_millis(stop_time_val - start_time_val));
  port51_done();
}
