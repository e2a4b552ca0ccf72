#include "elf/elf_member.h"

// TODO: filled in with the ELF reader; elf_accept takes no member until then.
void elf_process_member(const archive_context&) {}
