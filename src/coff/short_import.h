// COFF short import objects: the one-symbol members of import libraries, a
// 20-byte little-endian header followed by the symbol name and the DLL name,
// each zero-terminated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "coff/coff_format.h"
#include "runtime/import_sink.h"

// The description of the member's machine when the bytes start with a short
// import header, otherwise nullptr. Reads nothing beyond size.
const char* short_import_machine(const uint8_t* bytes, int64_t size);
// The same for the extended reading, which also takes ARM64EC and ARM64X.
const char* short_import_machine_extended(const uint8_t* bytes, int64_t size);

struct short_import {
    uint16_t Machine;
    uint32_t TimeDateStamp;
    uint32_t SizeOfData;
    uint16_t OrdinalHint;
    uint16_t Type;
    std::string_view symbol_name;  // points into the member's bytes
    std::string_view dll_name;     // points into the member's bytes
};

// Bits 2 to 4 of Type; 0 is an import by ordinal.
inline int short_import_name_type(uint16_t Type) { return (Type >> 2) & 7; }

// Reads the header fields and the two names: the symbol name at offset 20,
// the DLL name right after its terminator. Returns false, leaving out
// unchanged, when the header or either name's terminator does not lie
// within size bytes. It does not repeat the recognition tests of
// short_import_machine; call that first.
bool short_import_read(const uint8_t* bytes, int64_t size, short_import& out);

// Hands the member's import by ordinal to imports (not raw). An import by
// name is not listed, and a member whose names are not both terminated
// within size bytes is no import to trust: neither is delivered. Like
// short_import_read, it expects short_import_machine to have accepted the
// member.
void short_import_deliver(const uint8_t* bytes, int64_t size, import_sink& imports);

// short_import_deliver for the extended reading: the symbol name of an
// ARM64EC or ARM64X member first loses its EC mangling.
void short_import_deliver_extended(const uint8_t* bytes, int64_t size, import_sink& imports);

// What one look at a member finds (short_import_look).
enum class short_import_kind {
    other,       // no short import
    unlisted,    // a short import with nothing to deliver
    by_ordinal,  // a short import by ordinal: found holds it
};

struct short_import_found {
    std::string_view symbol;  // points into the member's bytes
    std::string_view dll;     // points into the member's bytes
    uint16_t ordinal;
    // Neither name holds a control character: the search for each name's
    // terminator has looked at every byte of it already.
    bool names_plain;
};

// short_import_take for the classic reading without a sink: what the
// member is, and the import it holds.
short_import_kind short_import_look(const uint8_t* bytes, int64_t size, short_import_found& found);

// short_import_machine and short_import_deliver in one look at the header:
// false, delivering nothing, when the member is no short import; true when
// it is, whether or not it held an import to deliver.
bool short_import_take(const uint8_t* bytes, int64_t size, import_sink& imports);
// The same for the extended reading.
bool short_import_take_extended(const uint8_t* bytes, int64_t size, import_sink& imports);

// An ARM64EC code symbol without its mangling: a leading '#' goes, and so
// does the first "$$h" of a C++ name ("?bar@@$$hYAXXZ" gives "?bar@@YAXXZ").
// Other names come back as they are. The result is a view into name or
// into scratch, and ends just before a zero byte when name does.
std::string_view short_import_ec_plain_name(std::string_view name, std::string& scratch);
