#include "elf/elf_accept.h"

#include "elf/elf_context.h"

// The test is silent: a member it refuses goes on to the COFF readers, and
// the ELF member driver repeats the checks with warnings for one it takes.
bool elf_accept(linput* input) {
    discarding_sink quiet;
    elf_context ctx;
    elf_init(ctx, input, quiet);
    bool accepted = elf_identify(ctx) && elf_validate_header(ctx);
    elf_release(ctx);
    return accepted;
}
