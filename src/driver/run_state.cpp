/*
 * Keeps one record per process, built on first use.
 */
#include "driver/run_state.h"

run_state& the_run_state() {
    static run_state state;
    return state;
}

void reset_run_state() {
    // Resetting in place keeps references handed out earlier valid.
    run_state& state = the_run_state();
    state.imports.clear();
    state.import_stub = import_stub_progress{};
    state.elf_read_error_reported = false;
}
