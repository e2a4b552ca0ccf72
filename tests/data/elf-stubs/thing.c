/* A small shared object, linked with gcc -shared and left unstripped, so
   that its .symtab holds what GNU ld writes there: file symbols, the
   unnamed STT_FILE symbol in front of the linker's own locals, and
   versioned references. */
static int calls;

int thing_count(void) { return calls; }

int thing_add(int a, int b) {
    ++calls;
    return a + b;
}
