/* Variables of every kind of type in every space, and locals in registers
   and in memory, for the debugger's C model. The program prints what it
   holds, then stops at the line marked "stop here". */
#include "out.h"

struct point {
  int x;
  signed char y;
};

struct shape {
  unsigned char kind;
  struct point at[2];
  union {
    long l;
    unsigned char b[4];
  } u;
  unsigned char flags : 3;
  unsigned char mode : 2;
};

enum color { RED, GREEN = 5, BLUE };

char gc = 'A';
unsigned char guc = 200;
short gs = -1234;
unsigned int gui = 54321;
long gl = -123456789;
unsigned long gul = 3000000000UL;
float gf = -2.5;
__bit gb = 1;
__idata unsigned char gi[3] = {1, 2, 3};
__xdata int gx[2][3] = {{1, -2, 3}, {400, 500, -600}};
__pdata unsigned char gp = 77;
__code const char gcode[] = "hi";
struct shape gsh;
enum color gcol = BLUE;
__xdata unsigned char big[1024];
char *gptr = &gc;
__xdata int *xptr = &gx[1][2];
__data unsigned char *dptr = &guc;
__idata unsigned char *iptr = &gi[1];
__code const char *cptr = &gcode[1];
__pdata unsigned char *pptr = &gp;
static int fstatic = 42;

static int probe(unsigned char a, int b)
{
  unsigned char i;
  int sum = b;
  long wide = a * 1000L;
  for (i = 0; i < a; i++)
    sum += i;
  show_u("a", a);
  show_d("b", b);
  show_d("sum", sum);
  show_d("wide", wide);
  putchar('\n');
  sum += (int)wide; /* stop here */
  return sum;
}

void main(void)
{
  unsigned int k;
  serial_init();
  gsh.kind = 7;
  gsh.at[0].x = -300;
  gsh.at[0].y = -5;
  gsh.at[1].x = 1000;
  gsh.at[1].y = 99;
  gsh.u.l = 0x11223344L;
  gsh.flags = 5;
  gsh.mode = 2;
  for (k = 0; k < sizeof big; k++)
    big[k] = (unsigned char)k;
  show_d("gc", gc);
  show_u("guc", guc);
  show_d("gs", gs);
  show_u("gui", gui);
  show_d("gl", gl);
  show_u("gul", gul);
  show_d("gf1000", (long)(gf * 1000));
  show_u("gb", gb);
  show_u("gi0", gi[0]);
  show_u("gi1", gi[1]);
  show_u("gi2", gi[2]);
  show_u("gp", gp);
  show_d("gx00", gx[0][0]);
  show_d("gx01", gx[0][1]);
  show_d("gx12", gx[1][2]);
  show_d("gcol", gcol);
  show_d("fstatic", fstatic);
  show_u("gsh.kind", gsh.kind);
  show_d("gsh.at0.x", gsh.at[0].x);
  show_d("gsh.at0.y", gsh.at[0].y);
  show_d("gsh.at1.x", gsh.at[1].x);
  show_d("gsh.at1.y", gsh.at[1].y);
  show_x("gsh.u.l", gsh.u.l);
  show_u("gsh.u.b0", gsh.u.b[0]);
  show_u("gsh.flags", gsh.flags);
  show_u("gsh.mode", gsh.mode);
  show_u("big1023", big[1023]);
  show_x("xptr", (unsigned)xptr);
  show_x("dptr", (unsigned)dptr);
  show_x("iptr", (unsigned)iptr);
  show_x("cptr", (unsigned)cptr);
  show_x("pptr", (unsigned)pptr);
  show_d("*xptr", *xptr);
  show_d("*gptr", *gptr);
  putchar('\n');
  probe(5, -7);
  for (;;)
    ;
}
