// Everything a conversion keeps from member to member, in one record: what
// the readers found, how far the import stub recogniser has come, and
// whether the run printed its one ELF read-error warning. A process runs one
// conversion; a harness that runs many in one process (the fuzz target, the
// tests) resets this record between them so that each starts as a fresh
// process would.
#pragma once

#include <cstdint>

#include "driver/import_registry.h"
#include "elf/import_stub.h"

struct run_state {
    import_registry imports;
    import_stub_progress import_stub;
    bool elf_read_error_reported = false;
};

run_state& the_run_state();
void reset_run_state();
