/* CoreMark's port to the 8052 of sim51 --standard and s51 -t 8052, built
   with SDCC in the large model: the types, the clock of port51.h (timer 0
   overflows), a static data block in external RAM, the seeds of the
   performance run (0, 0, 0x66) and a fixed number of iterations
   (ITERATIONS, given to the build). */
#ifndef CORE_PORTME_H
#define CORE_PORTME_H

#include <stddef.h>
#include <stdio.h>

#include "port51.h"

/* SDCC's printf in the large model prints no floating point: the times
   are whole seconds. */
#define HAS_FLOAT 0
#define HAS_TIME_H 0
#define USE_CLOCK 0
#define HAS_STDIO 1
#define HAS_PRINTF 1

#define COMPILER_VERSION "SDCC " PORTME_SDCC_VERSION
#define PORTME_SDCC_VERSION PORTME_STR(__SDCC_VERSION_MAJOR) "." PORTME_STR(__SDCC_VERSION_MINOR) "." PORTME_STR(__SDCC_VERSION_PATCH)
#define PORTME_STR(x) PORTME_STR2(x)
#define PORTME_STR2(x) #x
#ifndef COMPILER_FLAGS
#define COMPILER_FLAGS "-mmcs51 --model-large --stack-auto --xstack"
#endif
#define MEM_LOCATION "STATIC (external RAM)"

/* int is 16 bits, long 32. */
typedef signed short ee_s16;
typedef unsigned short ee_u16;
typedef signed long ee_s32;
typedef float ee_f32;
typedef unsigned char ee_u8;
typedef unsigned long ee_u32;
/* A pointer is SDCC's generic pointer, three bytes (the address and its
   memory space), and no integer type has three bytes. CoreMark uses
   ee_ptr_int only in its check that the type is as wide as a pointer, and
   align_mem below does its arithmetic on ee_u32, so the type is three bytes
   of storage. */
typedef struct {
  ee_u8 bytes[3];
} ee_ptr_int;
typedef size_t ee_size_t;

/* The offset rounded up to 4, on the pointer's address (its low 16 bits;
   the data block is in external RAM). */
#define align_mem(x) (void *)(4 + (((ee_u32)(x)-1) & ~3UL))

#define CORETIMETYPE ee_u32
typedef ee_u32 CORE_TICKS;

#define SEED_METHOD SEED_VOLATILE
#define MEM_METHOD MEM_STATIC

#define MULTITHREAD 1
#define USE_PTHREAD 0
#define USE_FORK 0
#define USE_SOCKET 0
#define MAIN_HAS_NOARGC 1
#define MAIN_HAS_NORETURN 0

#ifndef ITERATIONS
#define ITERATIONS 10
#endif

extern ee_u32 default_num_contexts;

typedef struct CORE_PORTABLE_S {
  ee_u8 portable_id;
} core_portable;

void portable_init(core_portable *p, int *argc, char *argv[]);
void portable_fini(core_portable *p);

#if !defined(PROFILE_RUN) && !defined(PERFORMANCE_RUN) && !defined(VALIDATION_RUN)
#if (TOTAL_DATA_SIZE == 1200)
#define PROFILE_RUN 1
#elif (TOTAL_DATA_SIZE == 2000)
#define PERFORMANCE_RUN 1
#else
#define VALIDATION_RUN 1
#endif
#endif

#endif
