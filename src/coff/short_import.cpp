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

// Every member of a library is asked, so the 20 bytes are loaded directly;
// the caller has made sure they are there.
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

// False when the 20 bytes do not fit in size, leaving h untouched.
bool take_header(const uint8_t* bytes, int64_t size, short_import_header& h) {
    if (size < short_import_header_size) return false;
    h = load_header(bytes);
    return true;
}

using machine_lookup = const coff_machine* (*)(uint16_t number);

// Version 1 and up mark other object headers that share the signature.
const char* recognise_header(const short_import_header& h, int64_t size,
                             machine_lookup find_machine) {
    if (h.Sig1 != short_import_sig1 || h.Sig2 != short_import_sig2 ||
        h.Version != short_import_version)
        return nullptr;
    if (h.SizeOfData == 0) return nullptr;
    if (size <= short_import_header_size) return nullptr;
    if (h.SizeOfData > size - short_import_header_size) return nullptr;
    const coff_machine* machine = find_machine(h.Machine);
    return machine ? machine->description : nullptr;
}

const char* recognise(const uint8_t* bytes, int64_t size, machine_lookup find_machine) {
    short_import_header h;
    if (!take_header(bytes, size, h)) return nullptr;
    return recognise_header(h, size, find_machine);
}

// One name from from on: where its terminator stands (size when there is
// none) and whether a control character came before it. Terminators are
// control bytes too, so one search finds both.
int64_t name_end(const uint8_t* bytes, int64_t from, int64_t size, bool& plain) {
    const int64_t stop = control_at_or_after(bytes, from, size);
    plain = stop < size && bytes[stop] == 0;
    return plain ? stop : zero_at_or_after(bytes, stop, size);
}

// The symbol name from the header's end to its terminator at symbol_end,
// and the DLL name from there to its terminator at dll_end.
void take_names(const uint8_t* bytes, int64_t symbol_end, int64_t dll_end, short_import_found& found) {
    const char* text = reinterpret_cast<const char*>(bytes);
    found.symbol = std::string_view(text + short_import_header_size,
                                    static_cast<size_t>(symbol_end - short_import_header_size));
    found.dll = std::string_view(text + symbol_end + 1, static_cast<size_t>(dll_end - symbol_end - 1));
}

// The names are bounded by the member, not by SizeOfData: a producer that
// understates SizeOfData still leaves readable names, and the member's end
// is the limit that keeps the read safe.
bool find_plain_names(const uint8_t* bytes, int64_t size, short_import_found& found) {
    bool symbol_plain, dll_plain;
    const int64_t symbol_end = name_end(bytes, short_import_header_size, size, symbol_plain);
    if (symbol_end >= size) return false;
    const int64_t dll_end = name_end(bytes, symbol_end + 1, size, dll_plain);
    if (dll_end >= size) return false;
    take_names(bytes, symbol_end, dll_end, found);
    found.names_plain = symbol_plain && dll_plain;
    return true;
}

bool find_names(const uint8_t* bytes, int64_t size, std::string_view& symbol,
                std::string_view& dll) {
    short_import_found found;
    if (!find_plain_names(bytes, size, found)) return false;
    symbol = found.symbol;
    dll = found.dll;
    return true;
}

bool is_ec_machine(uint16_t machine) {
    return machine == coff_machine_arm64ec || machine == coff_machine_arm64x;
}

// An import by name is not listed, and a member whose names are not both
// terminated inside it is no import to trust: neither is delivered.
void deliver(const uint8_t* bytes, int64_t size, const short_import_header& h, bool extended,
             import_sink& imports) {
    if (short_import_name_type(h.Type) != short_import_name_by_ordinal) return;
    std::string_view symbol, dll;
    if (!find_names(bytes, size, symbol, dll)) return;
    if (!extended || !is_ec_machine(h.Machine)) {
        imports.add(dll, symbol, h.OrdinalHint, false);
        return;
    }
    std::string scratch;
    imports.add(dll, short_import_ec_plain_name(symbol, scratch), h.OrdinalHint, false);
}

bool take(const uint8_t* bytes, int64_t size, bool extended, import_sink& imports) {
    short_import_header h;
    if (!take_header(bytes, size, h)) return false;
    machine_lookup find_machine = extended ? coff_find_extended_machine : coff_find_machine;
    if (!recognise_header(h, size, find_machine)) return false;
    deliver(bytes, size, h, extended, imports);
    return true;
}

}  // namespace

const char* short_import_machine(const uint8_t* bytes, int64_t size) {
    return recognise(bytes, size, coff_find_machine);
}

const char* short_import_machine_extended(const uint8_t* bytes, int64_t size) {
    return recognise(bytes, size, coff_find_extended_machine);
}

bool short_import_read(const uint8_t* bytes, int64_t size, short_import& out) {
    short_import_header h;
    if (!take_header(bytes, size, h)) return false;
    short_import found{};
    if (!find_names(bytes, size, found.symbol_name, found.dll_name)) return false;
    found.Machine = h.Machine;
    found.TimeDateStamp = h.TimeDateStamp;
    found.SizeOfData = h.SizeOfData;
    found.OrdinalHint = h.OrdinalHint;
    found.Type = h.Type;
    out = found;
    return true;
}

void short_import_deliver(const uint8_t* bytes, int64_t size, import_sink& imports) {
    short_import_header h;
    if (take_header(bytes, size, h)) deliver(bytes, size, h, false, imports);
}

void short_import_deliver_extended(const uint8_t* bytes, int64_t size, import_sink& imports) {
    short_import_header h;
    if (take_header(bytes, size, h)) deliver(bytes, size, h, true, imports);
}

short_import_kind short_import_look(const uint8_t* bytes, int64_t size, short_import_found& found) {
    short_import_header h;
    if (!take_header(bytes, size, h) || !recognise_header(h, size, coff_find_machine))
        return short_import_kind::other;
    if (short_import_name_type(h.Type) != short_import_name_by_ordinal) return short_import_kind::unlisted;
    if (!find_plain_names(bytes, size, found)) return short_import_kind::unlisted;
    found.ordinal = h.OrdinalHint;
    return short_import_kind::by_ordinal;
}

bool short_import_take(const uint8_t* bytes, int64_t size, import_sink& imports) {
    short_import_found found;
    const short_import_kind kind = short_import_look(bytes, size, found);
    if (kind == short_import_kind::by_ordinal) imports.add(found.dll, found.symbol, found.ordinal, false);
    return kind != short_import_kind::other;
}

bool short_import_take_extended(const uint8_t* bytes, int64_t size, import_sink& imports) {
    return take(bytes, size, true, imports);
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
