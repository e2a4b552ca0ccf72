// The .idt writer: one import-definition file per file name of the DLLs
// of the Import registry, in the current directory.
#pragma once

#include <cstdint>

#include "driver/import_registry.h"

// The .idt file name for a DLL name, into out (size bytes, normally 260):
// the part after the last '/', '\\' or ':', without a ".dll" extension in
// any letter case, lower-cased, with ".idt" appended as far as it fits.
void idt_file_name(const char* dll_name, char* out, int64_t size);

// Writes one .idt file per file name of the registry's DLLs, empties the
// registry and returns the number of files written. DLL names that map to
// one file name share it: the first in registry order is its header, and
// it lists the entries of them all, one per ordinal, ascending. A file
// that cannot be opened ends the run with a fatal error; the files written
// before it stay.
int write_idt_files(import_registry& registry);
