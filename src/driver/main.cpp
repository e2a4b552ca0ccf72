#include "driver/run.h"
#include "runtime/platform.h"

int main(int argc, char** argv) { return platform_run_main(argc, argv, run_quillex); }
