/*
 * Passes the run's status through finishing standard output, then standard error.
 */
#include "driver/run.h"
#include "runtime/output_writer.h"
#include "runtime/platform.h"

int main(int argc, char** argv) {
    return finish_standard_error(finish_standard_output(platform_run_main(argc, argv, run_quillex)));
}
