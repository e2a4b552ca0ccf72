#include "coff/coff_reader.h"

void coff_reader_init(coff_reader& reader, linput* input) { reader = coff_reader{input}; }
void coff_reader_release(coff_reader&) {}
