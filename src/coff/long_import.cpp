#include "coff/long_import.h"

// TODO: the long-format parser is not built yet; recording nothing is what
// it does for every member that is no long-format import.
void parse_long_import(coff_reader&, const uint8_t*, int64_t) {}
