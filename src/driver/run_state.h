// Everything a conversion keeps from member to member, in one record: what
// the readers found and the counter behind temporary names when the random
// source fails. A process runs one conversion; a harness that runs many in
// one process (the fuzz target, the tests) resets this record between them
// so that each starts as a fresh process would.
#pragma once

#include <cstdint>

#include "driver/import_registry.h"

struct run_state {
    import_registry imports;
    uint32_t temp_name_counter = 0;
};

run_state& the_run_state();
void reset_run_state();
