#include "elf/elf_accept.h"

// TODO: the ELF reader is not built yet; until it is, no member is taken
// for ELF and every one goes on to the COFF tests, which is what a
// non-ELF member does anyway.
bool elf_accept(const archive_context&) { return false; }
