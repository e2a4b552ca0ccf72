// The COFF object reader over one member held in memory.
#pragma once

#include "runtime/input_file.h"

struct coff_reader {
    linput* input;  // borrowed: the member's temporary copy
};

void coff_reader_init(coff_reader& reader, linput* input);
void coff_reader_release(coff_reader& reader);
