// COFF short import objects: the one-symbol members of import libraries, a
// 20-byte little-endian header followed by the symbol name and the DLL name,
// each zero-terminated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "coff/coff_format.h"
#include "coff/needs_extended.h"
#include "runtime/import_sink.h"

// Whether the member is a short import: its signature, Version 0, a
// SizeOfData that fits in size and a machine this reading knows (the
// extended reading also knows ARM64EC and ARM64X). Its import by ordinal
// goes to imports, never raw, and, when neither name holds a control
// character, through add_plain. An import by name is not listed, and a
// member whose names are not both terminated within size bytes is no
// import to trust: neither is delivered, and the member is still a short
// import. Under the extended reading the symbol name of an ARM64EC or
// ARM64X member first loses its EC mangling; the reading without it counts
// such an import by ordinal in needs and takes nothing. Reads nothing
// beyond size.
bool short_import_take(const uint8_t* bytes, int64_t size, bool extended, import_sink& imports,
                       needs_extended& needs);

// An ARM64EC code symbol without its mangling: a leading '#' goes, and so
// does the first "$$h" of a C++ name ("?bar@@$$hYAXXZ" gives "?bar@@YAXXZ").
// Other names come back as they are. The result is a view into name or
// into scratch, and ends just before a zero byte when name does.
std::string_view short_import_ec_plain_name(std::string_view name, std::string& scratch);
