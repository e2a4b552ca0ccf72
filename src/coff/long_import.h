// Long-format import members: ordinary COFF objects that carry one import,
// as GNU dlltool and EPOC toolchains make them. The import's address-table
// entry lies in a 4-byte .idata$5 section, an external symbol names the
// import and an undefined external symbol names the DLL.
#pragma once

#include <cstdint>

#include "coff/coff_reader.h"
#include "coff/needs_extended.h"
#include "runtime/import_sink.h"
#include "runtime/reader_sink.h"

struct descriptor_names;

// Hands the member's import to imports (not raw), if it is one by ordinal.
// The DLL name may be empty when no symbol names it; the sink decides what
// such an import is worth. What the reading reports goes to messages. An
// import by ordinal in an 8-byte entry, and one filed under a descriptor
// symbol that does not reduce, are counted in needs: -x reads them. Reads
// only bytes[0..size).
void parse_long_import(coff_reader& reader, const uint8_t* bytes, int64_t size,
                       import_sink& imports, reader_sink& messages, needs_extended& needs);

// Turns the name of a DLL descriptor symbol into the DLL name, in place:
// "_head_" with the EPOC path words after it, "__IMPORT_DESCRIPTOR_" or
// "__head____" comes off the front, then a "_lib" suffix. False, with the
// name unchanged, when it has none of those prefixes.
bool long_import_reduce_dll_name(char* name);

// The extended reading of a member: it also records the descriptor
// definitions the member makes, takes 8-byte .idata$5 entries, and holds
// the import under its descriptor symbol as stored, for the descriptors to
// name its DLL once the library is read. An import with no descriptor
// symbol goes to imports at once, which refuses it.
void parse_long_import_extended(coff_reader& reader, const uint8_t* bytes, int64_t size,
                                descriptor_names& names, import_sink& imports,
                                reader_sink& messages);

// Hands every import the extended reading held to imports (not raw), in
// the order they were held, under the DLL name of its descriptor. Without
// one, the descriptor symbol's name is reduced as above; a name that does
// not reduce is used as it stands, after one "UNKNOWN IMPORT DESC" line to
// messages just before its first import. Then forgets everything.
void long_import_deliver_held(descriptor_names& names, import_sink& imports,
                              reader_sink& messages);

// The ordinal of an address-table entry of width 4 or 8 bytes, stored
// little-endian: the top bit set, the bits between it and bit 31 clear
// (only in the 8-byte form), and the low 31 bits not 0. False for an
// import by name and for every other value or width.
bool long_import_entry_ordinal(uint64_t entry, int64_t width, uint32_t& ordinal);

// The line "UNKNOWN IMPORT DESC: NAME" for a DLL descriptor symbol that
// names no DLL this reader knows.
void long_import_report_unknown_descriptor(reader_sink& messages, const char* dll);
