#include "coff/short_import.h"

#include "coff/machine_table.h"
#include "runtime/byte_reader.h"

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

// A header cut short by the member's end reads as all 0, which the
// signature and SizeOfData tests then refuse. Every member of a library is
// asked, so the 20 bytes are checked once and loaded directly.
short_import_header read_header(byte_reader& r) {
    short_import_header h{};
    if (!reader_has(r, short_import_header_size)) {
        r.failed = true;
        return h;
    }
    const uint8_t* p = reader_here(r);
    h.Sig1 = static_cast<uint16_t>(load_uint(p, 2, false));
    h.Sig2 = static_cast<uint16_t>(load_uint(p + 2, 2, false));
    h.Version = static_cast<uint16_t>(load_uint(p + 4, 2, false));
    h.Machine = static_cast<uint16_t>(load_uint(p + 6, 2, false));
    h.TimeDateStamp = static_cast<uint32_t>(load_uint(p + 8, 4, false));
    h.SizeOfData = static_cast<uint32_t>(load_uint(p + 12, 4, false));
    h.OrdinalHint = static_cast<uint16_t>(load_uint(p + 16, 2, false));
    h.Type = static_cast<uint16_t>(load_uint(p + 18, 2, false));
    reader_skip(r, short_import_header_size);
    return h;
}

using machine_lookup = const coff_machine* (*)(uint16_t number);

const char* recognise(const uint8_t* bytes, int64_t size, machine_lookup find_machine) {
    byte_reader r = make_reader(bytes, size);
    short_import_header h = read_header(r);
    // Version 1 and up mark other object headers that share the signature.
    if (h.Sig1 != short_import_sig1 || h.Sig2 != short_import_sig2 ||
        h.Version != short_import_version)
        return nullptr;
    if (h.SizeOfData == 0) return nullptr;
    if (size <= short_import_header_size) return nullptr;
    if (h.SizeOfData > size - short_import_header_size) return nullptr;
    const coff_machine* machine = find_machine(h.Machine);
    return machine ? machine->description : nullptr;
}

bool is_ec_machine(uint16_t machine) {
    return machine == coff_machine_arm64ec || machine == coff_machine_arm64x;
}

}  // namespace

const char* short_import_machine(const uint8_t* bytes, int64_t size) {
    return recognise(bytes, size, coff_find_machine);
}

const char* short_import_machine_extended(const uint8_t* bytes, int64_t size) {
    return recognise(bytes, size, coff_find_extended_machine);
}

bool short_import_read(const uint8_t* bytes, int64_t size, short_import& out) {
    byte_reader r = make_reader(bytes, size);
    short_import_header h = read_header(r);
    short_import found{};
    // The names are bounded by the member, not by SizeOfData: a producer
    // that understates SizeOfData still leaves readable names, and the
    // member's end is the limit that keeps the read safe.
    if (!reader_cstring(r, found.symbol_name)) return false;
    if (!reader_cstring(r, found.dll_name)) return false;
    found.Machine = h.Machine;
    found.TimeDateStamp = h.TimeDateStamp;
    found.SizeOfData = h.SizeOfData;
    found.OrdinalHint = h.OrdinalHint;
    found.Type = h.Type;
    out = found;
    return true;
}

void short_import_deliver(const uint8_t* bytes, int64_t size, import_sink& imports) {
    short_import import;
    if (!short_import_read(bytes, size, import)) return;
    if (short_import_name_type(import.Type) != short_import_name_by_ordinal) return;
    // Both names end at a zero byte inside the member, so they are passed
    // in place, with the lengths the reader found.
    imports.add(import.dll_name, import.symbol_name, import.OrdinalHint, false);
}

void short_import_deliver_extended(const uint8_t* bytes, int64_t size, import_sink& imports) {
    short_import import;
    if (!short_import_read(bytes, size, import)) return;
    if (short_import_name_type(import.Type) != short_import_name_by_ordinal) return;
    std::string scratch;
    std::string_view symbol = import.symbol_name;
    if (is_ec_machine(import.Machine)) symbol = short_import_ec_plain_name(symbol, scratch);
    imports.add(import.dll_name, symbol, import.OrdinalHint, false);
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
