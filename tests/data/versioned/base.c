/* A 32-bit big-endian ARM shared object with two versions, BASE_2 built
   on BASE_1. */
static int value;
int base_get(void) { return value; }
void base_set(int v) { value = v; }
