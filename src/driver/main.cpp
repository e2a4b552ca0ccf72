#include "driver/run.h"

int main(int argc, char** argv) { return run_quillex(argc, argv); }
