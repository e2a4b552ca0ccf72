// Long-format import members: ordinary COFF objects that carry one import,
// as GNU dlltool and EPOC toolchains make them. The import's address-table
// entry lies in a 4-byte .idata$5 section, an external symbol names the
// import and an undefined external symbol names the DLL.
#pragma once

#include <cstdint>

#include "coff/coff_reader.h"
#include "runtime/import_sink.h"

// Hands the member's import to imports (not raw), if it is one by ordinal.
// The DLL name may be empty when no symbol names it; the sink decides what
// such an import is worth. Reads only bytes[0..size).
void parse_long_import(coff_reader& reader, const uint8_t* bytes, int64_t size,
                       import_sink& imports);

// Turns the name of a DLL descriptor symbol into the DLL name, in place:
// "_head_" with the EPOC path words after it, "__IMPORT_DESCRIPTOR_" or
// "__head____" comes off the front, then a "_lib" suffix. False, with the
// name unchanged, when it has none of those prefixes.
bool long_import_reduce_dll_name(char* name);
