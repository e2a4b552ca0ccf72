#include "coff/short_import.h"

#include "coff/machine_table.h"
#include "runtime/byte_reader.h"
#include "runtime/byte_words.h"

namespace {

struct short_import_header {
    uint16_t Sig1;
    uint16_t Sig2;
    uint16_t Version;
    uint16_t Machine;
    uint32_t TimeDateStamp;
    uint32_t SizeOfData;
    uint16_t OrdinalHint;
    uint16_t Type;
};

// Every member of a library is asked, so the 20 bytes are loaded directly
// rather than field by field through a reader (the short, win32-600k and
// batch bench rows are nothing but short imports); the caller has made
// sure they are there.
short_import_header load_header(const uint8_t* p) {
    short_import_header h;
    h.Sig1 = static_cast<uint16_t>(load_uint(p, 2, false));
    h.Sig2 = static_cast<uint16_t>(load_uint(p + 2, 2, false));
    h.Version = static_cast<uint16_t>(load_uint(p + 4, 2, false));
    h.Machine = static_cast<uint16_t>(load_uint(p + 6, 2, false));
    h.TimeDateStamp = static_cast<uint32_t>(load_uint(p + 8, 4, false));
    h.SizeOfData = static_cast<uint32_t>(load_uint(p + 12, 4, false));
    h.OrdinalHint = static_cast<uint16_t>(load_uint(p + 16, 2, false));
    h.Type = static_cast<uint16_t>(load_uint(p + 18, 2, false));
    return h;
}

// Bits 2 to 4 of Type; 0 is an import by ordinal.
int name_type(uint16_t Type) { return (Type >> 2) & 7; }

// Version 1 and up mark other object headers that share the signature.
// The machine is left to the reading.
bool header_fits(const short_import_header& h, int64_t size) {
    if (h.Sig1 != short_import_sig1 || h.Sig2 != short_import_sig2 ||
        h.Version != short_import_version)
        return false;
    if (h.SizeOfData == 0) return false;
    if (size <= short_import_header_size) return false;
    return h.SizeOfData <= size - short_import_header_size;
}

struct short_import_names {
    std::string_view symbol;  // points into the member's bytes
    std::string_view dll;     // points into the member's bytes
    // Neither name holds a control character: the search for each name's
    // terminator has looked at every byte of it already.
    bool plain;
};

// One name from from on: where its terminator stands (size when there is
// none) and whether a control character came before it. Terminators are
// control bytes too, so one search finds both, and the registry is spared
// a second look at every name (the short and win32-600k bench rows).
int64_t name_end(const uint8_t* bytes, int64_t from, int64_t size, bool& plain) {
    const int64_t stop = control_at_or_after(bytes, from, size);
    plain = stop < size && bytes[stop] == 0;
    return plain ? stop : zero_at_or_after(bytes, stop, size);
}

// The symbol name from the header's end to its terminator at symbol_end,
// and the DLL name from there to its terminator at dll_end.
void take_names(const uint8_t* bytes, int64_t symbol_end, int64_t dll_end, short_import_names& names) {
    const char* text = reinterpret_cast<const char*>(bytes);
    names.symbol = std::string_view(text + short_import_header_size,
                                    static_cast<size_t>(symbol_end - short_import_header_size));
    names.dll = std::string_view(text + symbol_end + 1, static_cast<size_t>(dll_end - symbol_end - 1));
}

// The names are bounded by the member, not by SizeOfData: a producer that
// understates SizeOfData still leaves readable names, and the member's end
// is the limit that keeps the read safe. Inlined, as deliver is below:
// left to itself, the compiler calls it out of line once the walk around
// it grows, some 40 instructions more for every short import.
[[gnu::always_inline]] inline bool find_names(const uint8_t* bytes, int64_t size, short_import_names& names) {
    bool symbol_plain, dll_plain;
    const int64_t symbol_end = name_end(bytes, short_import_header_size, size, symbol_plain);
    if (symbol_end >= size) return false;
    const int64_t dll_end = name_end(bytes, symbol_end + 1, size, dll_plain);
    if (dll_end >= size) return false;
    take_names(bytes, symbol_end, dll_end, names);
    names.plain = symbol_plain && dll_plain;
    return true;
}

void hand_on(import_sink& imports, std::string_view dll, std::string_view symbol, uint16_t ordinal,
             bool plain, bool raw = false) {
    if (plain)
        imports.add_plain(dll, symbol, ordinal, raw);
    else
        imports.add(dll, symbol, ordinal, raw);
}

bool is_ec_machine(uint16_t machine) {
    return machine == coff_machine_arm64ec || machine == coff_machine_arm64x;
}

// An import by name is not listed, and a member whose names are not both
// terminated inside it is no import to trust: neither is delivered.
// Inlined into each of its three callers, for the reason find_names is.
[[gnu::always_inline]] inline bool find_import(const uint8_t* bytes, int64_t size,
                                               const short_import_header& h,
                                               short_import_names& names) {
    return name_type(h.Type) == short_import_name_by_ordinal && find_names(bytes, size, names);
}

// Losing the mangling takes out bytes and puts in none, so plain names
// stay plain.
// Names of machines that do not decorate them are taken as they stand.
void hand_on_extended(import_sink& imports, const short_import_names& names, const short_import_header& h) {
    std::string scratch;
    const std::string_view symbol =
        is_ec_machine(h.Machine) ? short_import_ec_plain_name(names.symbol, scratch) : names.symbol;
    hand_on(imports, names.dll, symbol, h.OrdinalHint, names.plain,
            !coff_machine_decorates_names(h.Machine));
}

// The extended reading also knows ARM64EC and ARM64X. Out of line, it
// costs the classic reading nothing (short, win32-600k and the other
// bench rows of short imports).
[[gnu::noinline]] bool take_extended(const uint8_t* bytes, int64_t size, const short_import_header& h,
                                     import_sink& imports) {
    if (!coff_find_extended_machine(h.Machine)) return false;
    short_import_names names;
    if (find_import(bytes, size, h, names)) hand_on_extended(imports, names, h);
    return true;
}

// A machine the reading does not know: an ARM64EC or ARM64X import by
// ordinal is what -x would read, so it is counted. Out of line, as the
// extended reading is: such members are rare.
[[gnu::noinline]] bool count_extended_only(const uint8_t* bytes, int64_t size,
                                           const short_import_header& h, needs_extended& needs) {
    short_import_names names;
    if (is_ec_machine(h.Machine) && find_import(bytes, size, h, names)) ++needs.ec_short_imports;
    return false;
}

// Inlined into the member walk: every import of the bench rows of short
// imports (short, win32-shaped, win32-600k, win32-unsorted, batch) passes
// here, and out of line each paid some 20 instructions more for the call.
[[gnu::always_inline]] inline void deliver(const uint8_t* bytes, int64_t size,
                                           const short_import_header& h, import_sink& imports) {
    short_import_names names;
    if (find_import(bytes, size, h, names)) hand_on(imports, names.dll, names.symbol, h.OrdinalHint, names.plain);
}

}  // namespace

bool short_import_take(const uint8_t* bytes, int64_t size, bool extended, import_sink& imports,
                       needs_extended& needs) {
    if (size < short_import_header_size) return false;
    const short_import_header h = load_header(bytes);
    if (!header_fits(h, size)) return false;
    if (extended) return take_extended(bytes, size, h, imports);
    if (!coff_find_machine(h.Machine)) return count_extended_only(bytes, size, h, needs);
    deliver(bytes, size, h, imports);
    return true;
}

std::string_view short_import_ec_plain_name(std::string_view name, std::string& scratch) {
    if (!name.empty() && name.front() == '#') return name.substr(1);
    if (name.empty() || name.front() != '?') return name;
    size_t at = name.find("$$h");
    if (at == std::string_view::npos) return name;
    scratch.assign(name.substr(0, at));
    scratch.append(name.substr(at + 3));
    return scratch;
}
