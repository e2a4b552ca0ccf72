#include "coff/long_import.h"

#include <cstring>
#include <string_view>

#include "coff/coff_format.h"
#include "runtime/buffers.h"
#include "runtime/byte_reader.h"

namespace {

constexpr int64_t name_buffer_size = max_name_length + 1;

// The directory words of EPOC build paths (\EPOC32\RELEASE\ARMI\UREL\...)
// that EPOC toolchains fold into the descriptor symbol's name. ARMI and
// ARM4 come before ARM so that the longer word is taken whole.
const char* const epoc_path_words[] = {"EPOC32", "RELEASE", "MARM",    "ARM4", "ARMI", "ARM",
                                       "REL",    "UREL",    "UNICODE", "LIB",  "THUMB"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Producers differ in letter case, so the descriptor names are matched
// without regard to it (ASCII only, whatever the locale).
bool starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (ascii_lower(*text) != ascii_lower(*prefix)) return false;
    return true;
}

bool ends_with_nocase(const char* text, const char* suffix) {
    size_t n = std::strlen(text);
    size_t m = std::strlen(suffix);
    return n >= m && starts_with_nocase(text + n - m, suffix);
}

void drop_front(char* text, size_t n) { std::memmove(text, text + n, std::strlen(text + n) + 1); }

void drop_epoc_path(char* name) {
    for (;;) {
        size_t underscores = std::strspn(name, "_");
        drop_front(name, underscores);
        const char* matched = nullptr;
        for (const char* word : epoc_path_words) {
            if (starts_with_nocase(name, word)) {
                matched = word;
                break;
            }
        }
        if (!matched) return;
        drop_front(name, std::strlen(matched));
    }
}

// The first 4-byte .idata$5 section holds the address-table entry; the
// 8-byte entries of 64-bit objects are not read. False when there is none,
// or when the entry would lie outside the member.
bool read_address_entry(const coff_reader& reader, const uint8_t* bytes, int64_t size,
                        uint32_t& entry) {
    byte_reader r = make_reader(bytes, size);
    if (!reader_seek(r, coff_file_header_size(reader.Machine) + reader.SizeOfOptionalHeader))
        return false;
    static const char wanted[8] = {'.', 'i', 'd', 'a', 't', 'a', '$', '5'};
    for (uint32_t i = 0; i < reader.NumberOfSections; ++i) {
        byte_reader header = reader_take(r, coff_section_header_bytes);
        if (header.failed) return false;
        // Only the one section is decoded; the name decides, as stored.
        if (std::memcmp(header.data, wanted, sizeof wanted) != 0) continue;
        coff_section section;
        if (!coff_read_section(header.data, header.size, reader.swapped, section)) return false;
        if (section.SizeOfRawData != import_address_entry32_bytes) continue;
        // The entry is little-endian also in byte-swapped objects. The reader
        // fails on an entry that does not lie wholly inside the member.
        byte_reader data = make_reader(bytes, size);
        reader_seek(data, static_cast<int64_t>(section.PointerToRawData));
        entry = reader_u32(data);
        return !data.failed;
    }
    return false;
}

void take_symbol_name(const coff_reader& reader, const coff_symbol& symbol, char* name) {
    coff_symbol_name(reader, symbol, name, name_buffer_size);
    // The import's own name is wanted, not that of its address-table slot.
    if (std::strncmp(name, "__imp_", 6) == 0) drop_front(name, 6);
}

// GNU dlltool names every member's DLL symbol after the library, in a form
// this does not reduce, so a large library prints this line per member; it
// is put together without a format.
void report_unknown_descriptor(const coff_reader& reader, const char* dll) {
    static const char prefix[] = "UNKNOWN IMPORT DESC: ";
    char line[sizeof prefix + name_buffer_size + 1];
    copy_bounded(line, prefix, sizeof line);
    append_bounded(line, dll, sizeof line);
    append_bounded(line, "\n", sizeof line);
    sink_text(reader.sink, reader_line, line);
}

void take_dll_name(const coff_reader& reader, const coff_symbol& symbol, char* dll) {
    coff_symbol_name(reader, symbol, dll, name_buffer_size);
    if (!long_import_reduce_dll_name(dll)) report_unknown_descriptor(reader, dll);
}

// The first external symbol with a name names the import; every later
// undefined external one names the DLL, and the last of them wins.
void walk_symbols(const coff_reader& reader, char* symbol_name, char* dll_name) {
    const uint64_t count = reader.symbols.count;
    for (uint64_t i = 0; i < count; ++i) {
        const coff_symbol& symbol = reader.symbols.data[i];
        if (symbol.StorageClass == coff_storage_external) {
            if (symbol_name[0] == 0)
                take_symbol_name(reader, symbol, symbol_name);
            else if (symbol.SectionNumber == 0)
                take_dll_name(reader, symbol, dll_name);
        }
        if (i + symbol.NumberOfAuxSymbols >= count)
            sink_line(reader.sink, "\n\tbad COFF symbol: too many aux records.\n");
        else
            i += symbol.NumberOfAuxSymbols;
    }
}

}  // namespace

bool long_import_reduce_dll_name(char* name) {
    if (starts_with_nocase(name, "_head_")) {
        drop_front(name, 6);
        drop_epoc_path(name);
    } else if (starts_with_nocase(name, "__IMPORT_DESCRIPTOR_")) {
        drop_front(name, 20);
    } else if (starts_with_nocase(name, "__head____")) {
        drop_front(name, 10);
    } else {
        return false;
    }
    // The library's own name often ends in "_lib", from the file name of
    // the import library (euser.lib).
    if (ends_with_nocase(name, "_lib")) name[std::strlen(name) - 4] = 0;
    return true;
}

void parse_long_import(coff_reader& reader, const uint8_t* bytes, int64_t size,
                       import_sink& imports) {
    if (size <= coff_file_header_bytes) return;
    if (!coff_check_header(reader, bytes, size)) return;
    if (reader.NumberOfSymbols == 0) return;
    uint64_t table = static_cast<uint64_t>(reader.PointerToSymbolTable);
    if (table >= static_cast<uint64_t>(size)) return;
    int64_t table_offset = static_cast<int64_t>(table);
    if (!coff_read_symbols(reader, bytes + table_offset, size - table_offset,
                           reader.NumberOfSymbols, reader.swapped))
        return;
    uint32_t entry = 0;
    if (!read_address_entry(reader, bytes, size, entry)) return;
    if ((entry & import_by_ordinal_flag32) == 0) return;  // imported by name
    uint32_t ordinal = entry & ~import_by_ordinal_flag32;
    if (ordinal == 0) return;
    char symbol_name[name_buffer_size] = {};
    char dll_name[name_buffer_size] = {};
    walk_symbols(reader, symbol_name, dll_name);
    // The zero-filled buffers end both names at a zero byte.
    imports.add(std::string_view(dll_name), std::string_view(symbol_name), ordinal, false);
}
