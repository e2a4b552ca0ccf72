#include "coff/coff_reader.h"

#include <algorithm>
#include <cstring>

#include "coff/machine_table.h"
#include "runtime/byte_reader.h"

namespace {

struct file_header {
    uint16_t Machine;
    uint16_t NumberOfSections;
    uint32_t TimeDateStamp;
    uint32_t PointerToSymbolTable;
    uint32_t NumberOfSymbols;
    uint16_t SizeOfOptionalHeader;
    uint16_t Characteristics;
};

// The caller has checked that 20 bytes are there.
file_header read_file_header(const uint8_t* bytes, bool swapped) {
    byte_reader r = make_reader(bytes, coff_file_header_bytes, swapped);
    file_header h{};
    h.Machine = reader_u16(r);
    h.NumberOfSections = reader_u16(r);
    h.TimeDateStamp = reader_u32(r);
    h.PointerToSymbolTable = reader_u32(r);
    h.NumberOfSymbols = reader_u32(r);
    h.SizeOfOptionalHeader = reader_u16(r);
    h.Characteristics = reader_u16(r);
    return h;
}

// Random data often starts with one or no nonzero bytes; no header is that
// empty, and refusing it early keeps such members away from the table.
bool has_two_nonzero_bytes(const uint8_t* bytes) {
    int nonzero = 0;
    for (int64_t i = 0; i < coff_file_header_bytes; ++i)
        if (bytes[i] != 0) ++nonzero;
    return nonzero >= 2;
}

// Machine 0 and the PDP-11 magics are common in data that is no object at
// all; a header with one of them and no section is not believed.
bool needs_a_section(uint16_t machine) {
    switch (machine) {
    case coff_machine_unknown:
    case coff_machine_pdp11_unix_rt_ldp:
    case coff_machine_pdp11_overlay:
    case coff_machine_pdp11_executable:
    case coff_machine_pdp11_pure_executable:
    case coff_machine_pdp11_separate_i_d:
    case coff_machine_pdp11_kernel_overlay:
        return true;
    default:
        return false;
    }
}

// The symbol table offset as the checks compare it: a negative field counts
// as a huge offset, never as one near the start.
uint64_t symbol_table_offset(const file_header& h) {
    // Level-2 TI objects without symbols may still carry a pointer.
    if (h.Machine == coff_machine_ti_level2 && h.NumberOfSymbols == 0) return 0;
    int64_t extended = static_cast<int32_t>(h.PointerToSymbolTable);
    return static_cast<uint64_t>(extended);
}

// Whether the tables the header describes lie inside the object. Every
// bound is tested by dividing or subtracting from the size, so no field can
// wrap a sum back into range.
bool layout_fits(const file_header& h, int64_t size) {
    // Alpha objects are ECOFF, whose symbol table this reader does not
    // understand.
    if (h.Machine == coff_machine_alpha || h.Machine == coff_machine_alpha_bsd) return false;
    // 0xFF00 and above mark headers of other formats, such as the 0xFFFF
    // of short import objects.
    if (h.NumberOfSections >= 0xFF00) return false;
    if (h.NumberOfSections == 0 && needs_a_section(h.Machine)) return false;
    uint64_t pointer = symbol_table_offset(h);
    int64_t section_table = coff_file_header_size(h.Machine) + h.SizeOfOptionalHeader;
    if (section_table >= size) return false;
    // Room must be left for at least one more section header.
    if (h.NumberOfSections >= (size - section_table) / coff_section_header_bytes) return false;
    uint64_t object_size = static_cast<uint64_t>(size);
    if (h.NumberOfSymbols == 0) return pointer == 0;
    uint64_t sections_end = static_cast<uint64_t>(section_table) +
                            static_cast<uint64_t>(coff_section_header_bytes) * h.NumberOfSections;
    if (pointer < sections_end || pointer >= object_size) return false;
    return h.NumberOfSymbols <= (object_size - pointer) / coff_symbol_bytes;
}

void store_header(coff_reader& reader, const file_header& h, bool swapped) {
    reader.Machine = h.Machine;
    reader.NumberOfSections = h.NumberOfSections;
    reader.NumberOfSymbols = h.NumberOfSymbols;
    reader.PointerToSymbolTable = static_cast<int32_t>(h.PointerToSymbolTable);
    reader.SizeOfOptionalHeader = h.SizeOfOptionalHeader;
    reader.swapped = swapped;
}

// One entry of 18 bytes, every field in the entry's byte order. Word 0 of
// the name is only compared with 0, which reads the same either way, and
// word 1 only counts as the string-table offset when word 0 is 0.
// The caller has checked that the 18 bytes lie inside the member.
coff_symbol parse_symbol(const uint8_t* p, bool big) {
    coff_symbol s{};
    std::memcpy(s.ShortName, p, sizeof s.ShortName);
    s.name_word0 = static_cast<uint32_t>(load_uint(p, 4, big));
    s.name_word1 = static_cast<uint32_t>(load_uint(p + 4, 4, big));
    s.Value = load_uint(p + 8, 4, big);
    s.SectionNumber = static_cast<uint32_t>(load_uint(p + 12, 2, big));
    s.Type = static_cast<uint16_t>(load_uint(p + 14, 2, big));
    s.StorageClass = p[16];
    s.NumberOfAuxSymbols = p[17];
    return s;
}

bool names_in_string_table(const coff_reader& reader) {
    const uint64_t count = reader.symbol_count;
    // Word 0 of the name is only compared with 0, which reads the same in
    // either byte order; auxiliary entries are stepped over.
    for (uint64_t i = 0; i < count;) {
        const uint8_t* entry = coff_symbol_entry(reader, i);
        if (load_uint(entry, 4, false) == 0) return true;
        i += 1 + uint64_t{coff_entry_aux_count(entry)};
    }
    return false;
}

// The string table occupies the rest of the object, at least 4 bytes.
bool load_string_table(coff_reader& reader, byte_reader strings, reader_sink& messages) {
    constexpr int64_t length_field = coff_string_table_length_bytes;
    const int64_t left = strings.size;
    if (left == length_field) return false;
    int64_t length = reader_u32(strings);
    if (length < length_field) return false;
    int64_t after_field = left - length_field;
    if (length - length_field > after_field) {
        messages.format_warning("Corrupt string table length: %d (only %d bytes left). Truncating.",
                                static_cast<int>(static_cast<int32_t>(length)),
                                static_cast<int>(after_field));
        length = left;
    }
    reader.string_table = reinterpret_cast<const char*>(strings.data);
    reader.string_table_size = length;
    return true;
}

}  // namespace

void coff_reader_init(coff_reader& reader) { reader = coff_reader{}; }

void coff_reader_reuse(coff_reader& reader) { coff_reader_init(reader); }

void coff_reader_release(coff_reader& reader) {
    reader.symbol_table = nullptr;
    reader.symbol_count = 0;
    reader.symbols_swapped = false;
    reader.string_table = nullptr;
    reader.string_table_size = 0;
}

int64_t coff_file_header_size(uint16_t Machine) {
    switch (Machine) {
    case coff_machine_ti_level1:
    case coff_machine_ti_level2:
        return coff_ti_file_header_bytes;
    case coff_machine_xcoff64_obsolete:
    case coff_machine_xcoff64_aix4:
    case coff_machine_xcoff64_aix5:
        return xcoff64_file_header_bytes;
    default:
        return coff_file_header_bytes;
    }
}

bool coff_check_header(coff_reader& reader, const uint8_t* bytes, int64_t size) {
    if (size < coff_file_header_bytes) return false;
    if (!has_two_nonzero_bytes(bytes)) return false;
    reader.swapped = false;
    file_header native = read_file_header(bytes, false);
    if (machine_fits_native(native.Machine) && layout_fits(native, size)) {
        store_header(reader, native, false);
        return true;
    }
    file_header swapped = read_file_header(bytes, true);
    if (machine_fits_swapped(swapped.Machine) && layout_fits(swapped, size)) {
        store_header(reader, swapped, true);
        return true;
    }
    return false;
}

bool coff_read_section(const uint8_t* bytes, int64_t size, bool swapped, coff_section& out) {
    byte_reader r = make_reader(bytes, size, swapped);
    if (!reader_has(r, coff_section_header_bytes)) return false;
    // Field by field into out: a header built whole and then copied would
    // be read back before its stores had landed.
    std::memcpy(out.Name, bytes, 8);
    out.Name[8] = 0;
    reader_skip(r, 8);
    out.VirtualSize = reader_u32(r);
    out.VirtualAddress = reader_u32(r);
    out.SizeOfRawData = reader_u32(r);
    out.PointerToRawData = reader_u32(r);
    out.PointerToRelocations = reader_u32(r);
    out.PointerToLinenumbers = reader_u32(r);
    out.NumberOfRelocations = reader_u16(r);
    out.NumberOfLinenumbers = reader_u16(r);
    out.Characteristics = reader_u32(r);
    return true;
}

bool coff_read_symbols(coff_reader& reader, const uint8_t* table, int64_t available,
                       uint32_t count, bool swapped, reader_sink& messages) {
    coff_reader_release(reader);
    // count is bounded first, so the table size below fits easily in 64 bits.
    int64_t table_bytes = static_cast<int64_t>(count) * coff_symbol_bytes;
    if (count > coff_max_symbols || available <= 0 || count == 0 || table_bytes >= available ||
        available - table_bytes < coff_string_table_length_bytes) {
        messages.line("Bad file (integer overflow)\n");
        return false;
    }
    reader.symbol_table = table;
    reader.symbol_count = count;
    reader.symbols_swapped = swapped;
    if (!names_in_string_table(reader)) return true;
    return load_string_table(
        reader, make_reader(table + table_bytes, available - table_bytes, swapped), messages);
}

coff_symbol coff_symbol_at(const coff_reader& reader, uint64_t index) {
    return parse_symbol(coff_symbol_entry(reader, index), reader.symbols_swapped);
}

coff_symbol coff_aux_entry_at(const coff_reader& reader, uint64_t index) {
    return parse_symbol(coff_symbol_entry(reader, index), false);
}

void coff_symbol_name(const coff_reader& reader, const coff_symbol& symbol, char* out,
                      int64_t out_size) {
    if (symbol.name_word0 != 0) {
        char short_name[sizeof symbol.ShortName + 1] = {};
        std::memcpy(short_name, symbol.ShortName, sizeof symbol.ShortName);
        copy_bounded(out, short_name, std::min<int64_t>(out_size, sizeof short_name));
        return;
    }
    // The offsets 0 to 3 point into the length field, never at a name.
    const uint64_t loaded = static_cast<uint64_t>(reader.string_table_size);
    const uint64_t offset = symbol.name_word1;
    if (offset < coff_string_table_length_bytes || offset >= loaded) {
        copy_bounded(out, "", out_size);
        return;
    }
    // The table's end ends a text as a zero byte would: the copy looks no
    // further than it or the room in out.
    copy_bounded(out, reader.string_table + offset,
                 std::min<int64_t>(out_size, static_cast<int64_t>(loaded - offset) + 1));
}

const uint8_t* coff_section_header_at(const coff_reader& reader, const uint8_t* bytes, int64_t size,
                                      uint32_t number) {
    if (number == 0 || number > reader.NumberOfSections) return nullptr;
    // Asked for every symbol of a member: plain arithmetic, which cannot
    // wrap, as the count is 32 bits and the header fields 16.
    const int64_t at = coff_file_header_size(reader.Machine) + reader.SizeOfOptionalHeader +
                       int64_t{number - 1} * coff_section_header_bytes;
    if (at > size - coff_section_header_bytes) return nullptr;
    return bytes + at;
}

byte_reader coff_section_data(const coff_section& section, const uint8_t* bytes, int64_t size) {
    byte_reader whole = make_reader(bytes, size);
    // Both fields are 32-bit, so neither can wrap a 64-bit seek or take.
    if (!reader_seek(whole, static_cast<int64_t>(section.PointerToRawData)))
        return byte_reader{bytes, 0, 0, false, true};
    return reader_take(whole, static_cast<int64_t>(section.SizeOfRawData));
}

bool coff_read_relocation(const coff_section& section, uint32_t index, const uint8_t* bytes,
                          int64_t size, bool swapped, coff_relocation& out) {
    if (index >= section.NumberOfRelocations) return false;
    byte_reader r = make_reader(bytes, size, swapped);
    if (!reader_seek(r, static_cast<int64_t>(section.PointerToRelocations)) ||
        !reader_skip(r, int64_t{index} * coff_relocation_bytes))
        return false;
    coff_relocation record{};
    record.VirtualAddress = reader_u32(r);
    record.SymbolTableIndex = reader_u32(r);
    record.Type = reader_u16(r);
    if (r.failed) return false;
    out = record;
    return true;
}

bool coff_is_symbol_record(const coff_reader& reader, uint64_t index) {
    if (index >= reader.symbol_count) return false;
    uint64_t i = 0;
    while (i < index) i += 1 + uint64_t{coff_entry_aux_count(coff_symbol_entry(reader, i))};
    return i == index;
}
