/* Small output routines over the serial port (as tests/sdcc/serial.h sets
   it up), lighter on internal RAM than printf: text, numbers in decimal and
   in hex. */
#ifndef OUT_H
#define OUT_H

#include "../../sdcc/serial.h"

static void out_s(const char *s)
{
  while (*s)
    putchar(*s++);
}

static void out_u(unsigned long v)
{
  char buf[11];
  unsigned char n = 0;
  do {
    buf[n++] = '0' + (char)(v % 10);
    v /= 10;
  } while (v);
  while (n)
    putchar(buf[--n]);
}

static void out_d(long v)
{
  if (v < 0) {
    putchar('-');
    out_u(-(unsigned long)v);
  } else {
    out_u(v);
  }
}

static void out_x(unsigned long v)
{
  char buf[8];
  unsigned char n = 0;
  do {
    buf[n++] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v);
  while (n)
    putchar(buf[--n]);
}

/* name=decimal, then a space. */
static void show_d(const char *name, long v)
{
  out_s(name);
  putchar('=');
  out_d(v);
  putchar(' ');
}

static void show_u(const char *name, unsigned long v)
{
  out_s(name);
  putchar('=');
  out_u(v);
  putchar(' ');
}

static void show_x(const char *name, unsigned long v)
{
  out_s(name);
  putchar('=');
  out_x(v);
  putchar(' ');
}

#endif
