/* Switch statements, dense (a jump table) and sparse, driving a small
   tokenizer and calculator over a string in code memory. */
#include "serial.h"

/* Main walks this string one character at a time, kind sorting each into a class and apply doing
   the arithmetic. Operators work strictly left to right, and parentheses are only counted. A space
   ends an expression, and '#' ends the walk. */
__code const char program[] = "12+34*5-6/2 (7+8)*9 99%7 100-1-2-3 #";

static unsigned char kind(char c)
{
  switch (c) {
  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9':
    return 'n';
  case '+': case '-':
    return 'a';
  case '*': case '/': case '%':
    return 'm';
  case '(': case ')':
    return 'p';
  case ' ':
    return 's';
  default:
    return '?';
  }
}

static int apply(char op, int l, int r)
{
  switch (op) {
  case '+': return l + r;
  case '-': return l - r;
  case '*': return l * r;
  case '/': return l / r;
  case '%': return l % r;
  }
  return 0;
}

static const char *day(unsigned char d)
{
  switch (d) {
  case 0: return "Mon";
  case 1: return "Tue";
  case 2: return "Wed";
  case 3: return "Thu";
  case 4: return "Fri";
  case 5: return "Sat";
  case 6: return "Sun";
  case 100: return "hundred";
  case 200: return "two hundred";
  default: return "-";
  }
}

void main(void)
{
  const char *p = program;
  unsigned char counts[5] = {0, 0, 0, 0, 0};
  int acc = 0, num = 0;
  char op = '+';
  unsigned char d;

  serial_init();
  for (; *p != '#'; p++) {
    switch (kind(*p)) {
    case 'n': num = num * 10 + (*p - '0'); counts[0]++; break;
    /* An operator applies the one before it, then waits for its own right operand: 12+34*5-6/2
       goes 46, 230, 224, 112. */
    case 'a': case 'm': acc = apply(op, acc, num); num = 0; op = *p; counts[1]++; break;
    case 'p': counts[2]++; break;
    case 's':
      acc = apply(op, acc, num);
      printf_tiny("value %d\n", acc);
      /* Starting from 0 with '+' pending makes the next first number simply load. */
      acc = 0; num = 0; op = '+';
      counts[3]++;
      break;
    default: counts[4]++;
    }
  }
  /* The space before '#' has already reset everything, so this prints 0. */
  printf_tiny("value %d\n", apply(op, acc, num));
  printf_tiny("digits %d ops %d parens %d spaces %d other %d\n", counts[0], counts[1], counts[2],
              counts[3], counts[4]);
  /* d stops at 253, still within an unsigned char; 161 % 9 is 8 and picks "hundred", while 115 % 9
     is 7 and falls to the default. */
  for (d = 0; d < 250; d += 23)
    printf("%d:%s ", d % 9, day(d % 9 == 8 ? 100 : d % 9));
  printf("%s\n", day(200));
  /* Returns, as a program written for a PC would. */
}
