/* A shared object with versions of its own (VERS_1.0, and VERS_2.0 whose
   parent is VERS_1.0) and versions it needs: printf and strlen from
   libc.so.6 (GLIBC_2.2.5), arc4random (GLIBC_2.36), cos from libm.so.6. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* counter changed its signature: the old one stays as the hidden
   counter@VERS_1.0, the new one is the default counter@@VERS_2.0. */
int counter_v1(int x) { return x + 1; }
int counter_v2(int x, int y) { return x + y; }
__asm__(".symver counter_v1,counter@VERS_1.0");
__asm__(".symver counter_v2,counter@@VERS_2.0");

int greet(const char *who) { return printf("hello %s\n", who) + (int)strlen(who); }
unsigned int pick(void) { return arc4random(); }
double wave(double x) { return cos(x); }
