#include "coff/long_import.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "coff/coff_format.h"
#include "coff/descriptor_names.h"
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

// An address-table entry as stored: its value and its width in bytes.
struct address_entry {
    uint64_t value;
    int64_t width;
};

bool entry_width_taken(uint64_t size, bool wide) {
    return size == import_address_entry32_bytes || (wide && size == import_address_entry64_bytes);
}

// The entry a .idata$5 section holds. The entry is little-endian also in
// byte-swapped objects. The reader fails on an entry that does not lie
// wholly inside the member.
bool read_entry(const uint8_t* bytes, int64_t size, const coff_section& section,
                address_entry& entry) {
    byte_reader data = make_reader(bytes, size);
    reader_seek(data, static_cast<int64_t>(section.PointerToRawData));
    entry.width = static_cast<int64_t>(section.SizeOfRawData);
    entry.value = reader_uint(data, static_cast<int>(entry.width));
    return !data.failed;
}

// The first .idata$5 section of 4 bytes holds the address-table entry; the
// 8-byte entries of 64-bit objects count only when wide is set. False when
// there is none, or when the entry would lie outside the member. Without
// wide, the first 8-byte entry passed over goes to passed (left as it was
// when there is none), for the run to tell what -x would read.
bool read_address_entry(const coff_reader& reader, const uint8_t* bytes, int64_t size,
                        bool wide, address_entry& entry, address_entry& passed) {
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
        if (entry_width_taken(section.SizeOfRawData, wide)) return read_entry(bytes, size, section, entry);
        if (section.SizeOfRawData == import_address_entry64_bytes && passed.width == 0 &&
            !read_entry(bytes, size, section, passed))
            passed = address_entry{};
    }
    return false;
}

void take_symbol_name(const coff_reader& reader, const coff_symbol& symbol, char* name) {
    coff_symbol_name(reader, symbol, name, name_buffer_size);
    // The import's own name is wanted, not that of its address-table slot.
    if (std::strncmp(name, "__imp_", 6) == 0) drop_front(name, 6);
}

// Unless the descriptor symbol is wanted as stored, it is reduced to the
// DLL name here. True when it was to be reduced and is not.
bool take_dll_name(const coff_reader& reader, const coff_symbol& symbol, char* dll, bool reduce,
                   reader_sink& messages) {
    coff_symbol_name(reader, symbol, dll, name_buffer_size);
    if (!reduce || long_import_reduce_dll_name(dll)) return false;
    long_import_report_unknown_descriptor(messages, dll);
    return true;
}

// The first external symbol with a name names the import; every later
// undefined external one names the DLL, and the last of them wins.
// Once a record claims more aux entries than the table holds, every entry
// after it is one of those aux entries, stored as they are, never swapped.
// unknown tells whether the DLL name that won did not reduce.
void walk_symbols(const coff_reader& reader, char* symbol_name, char* dll_name, bool reduce,
                  reader_sink& messages, bool& unknown) {
    const uint64_t count = reader.symbol_count;
    bool in_overrun = false;
    for (uint64_t i = 0; i < count; ++i) {
        // Only external records are decoded; the rest are stepped over.
        const uint8_t* entry = coff_symbol_entry(reader, i);
        if (coff_entry_storage_class(entry) == coff_storage_external) {
            const coff_symbol symbol =
                in_overrun ? coff_aux_entry_at(reader, i) : coff_symbol_at(reader, i);
            if (symbol_name[0] == 0)
                take_symbol_name(reader, symbol, symbol_name);
            else if (symbol.SectionNumber == 0)
                unknown = take_dll_name(reader, symbol, dll_name, reduce, messages);
        }
        const uint8_t aux = coff_entry_aux_count(entry);
        if (i + aux >= count) {
            messages.line("\n\tbad COFF symbol: too many aux records.\n");
            in_overrun = in_overrun || aux > 0;
        } else
            i += aux;
    }
}

// Steps every long-format member shares: a COFF header, and its symbols
// loaded into the reader.
bool load_symbols(coff_reader& reader, const uint8_t* bytes, int64_t size,
                  reader_sink& messages) {
    if (size <= coff_file_header_bytes) return false;
    if (!coff_check_header(reader, bytes, size)) return false;
    if (reader.NumberOfSymbols == 0) return false;
    uint64_t table = static_cast<uint64_t>(reader.PointerToSymbolTable);
    if (table >= static_cast<uint64_t>(size)) return false;
    int64_t table_offset = static_cast<int64_t>(table);
    return coff_read_symbols(reader, bytes + table_offset, size - table_offset,
                             reader.NumberOfSymbols, reader.swapped, messages);
}

bool read_ordinal(const coff_reader& reader, const uint8_t* bytes, int64_t size, bool wide,
                  uint32_t& ordinal, address_entry& passed) {
    address_entry entry{};
    return read_address_entry(reader, bytes, size, wide, entry, passed) &&
           long_import_entry_ordinal(entry.value, entry.width, ordinal);
}

// A member the reading left for an 8-byte entry that holds an ordinal is
// one -x reads.
void count_wide_ordinal(const address_entry& passed, needs_extended& needs) {
    uint32_t ordinal = 0;
    if (passed.width != 0 && long_import_entry_ordinal(passed.value, passed.width, ordinal))
        ++needs.wide_long_imports;
}

// The DLL name for a descriptor symbol, and whether it is still to be
// reported as one that nothing names.
struct resolved_dll {
    std::string name;
    bool unknown;
};

// Without a descriptor, the descriptor symbol's name is reduced, or else
// stands as it is.
resolved_dll resolve_head(const descriptor_names& names, const std::string& head) {
    std::string_view stated = descriptor_names_dll(names, head);
    if (!stated.empty()) return {std::string(stated), false};
    char name[name_buffer_size] = {};
    copy_bounded(name, head.c_str(), sizeof name);
    bool reduced = long_import_reduce_dll_name(name);
    return {name, !reduced};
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

// GNU dlltool names every member's DLL symbol after the library, in a form
// that is not reduced, so a large library prints this line per member; it
// is put together without a format.
void long_import_report_unknown_descriptor(reader_sink& messages, const char* dll) {
    static const char prefix[] = "UNKNOWN IMPORT DESC: ";
    char line[sizeof prefix + name_buffer_size + 1];
    copy_bounded(line, prefix, sizeof line);
    append_bounded(line, dll, sizeof line);
    append_bounded(line, "\n", sizeof line);
    messages.line(line);
}

bool long_import_entry_ordinal(uint64_t entry, int64_t width, uint32_t& ordinal) {
    if (width != import_address_entry32_bytes && width != import_address_entry64_bytes)
        return false;
    uint64_t flag = width == import_address_entry64_bytes ? import_by_ordinal_flag64
                                                          : uint64_t{import_by_ordinal_flag32};
    // Imported by name: the entry points at a hint and name.
    if ((entry & flag) == 0) return false;
    // The bits between the flag and the ordinal must be clear.
    if ((entry & ~flag & ~import_ordinal_mask) != 0) return false;
    uint32_t value = static_cast<uint32_t>(entry & import_ordinal_mask);
    if (value == 0) return false;
    ordinal = value;
    return true;
}

void parse_long_import(coff_reader& reader, const uint8_t* bytes, int64_t size,
                       import_sink& imports, reader_sink& messages, needs_extended& needs) {
    if (!load_symbols(reader, bytes, size, messages)) return;
    uint32_t ordinal = 0;
    address_entry passed{};
    if (!read_ordinal(reader, bytes, size, false, ordinal, passed))
        return count_wide_ordinal(passed, needs);
    // Only the first byte is cleared: every name copied in is terminated.
    char symbol_name[name_buffer_size];
    char dll_name[name_buffer_size];
    symbol_name[0] = dll_name[0] = 0;
    bool unknown = false;
    walk_symbols(reader, symbol_name, dll_name, true, messages, unknown);
    if (unknown) ++needs.descriptor_imports;
    imports.add(std::string_view(dll_name), std::string_view(symbol_name), ordinal, false);
}

void parse_long_import_extended(coff_reader& reader, const uint8_t* bytes, int64_t size,
                                descriptor_names& names, import_sink& imports,
                                reader_sink& messages) {
    if (!load_symbols(reader, bytes, size, messages)) return;
    descriptor_names_scan(names, reader, bytes, size);
    uint32_t ordinal = 0;
    address_entry passed{};
    if (!read_ordinal(reader, bytes, size, true, ordinal, passed)) return;
    char symbol_name[name_buffer_size];
    char head[name_buffer_size];
    symbol_name[0] = head[0] = 0;
    bool unknown = false;  // nothing is reduced here
    walk_symbols(reader, symbol_name, head, false, messages, unknown);
    // Names of machines that do not decorate them are taken as they stand.
    const bool raw = !coff_machine_decorates_names(reader.Machine);
    // With no descriptor symbol there is nothing to wait for: the sink
    // refuses the import at once, as it always has.
    if (head[0] == 0)
        imports.add(std::string_view(head), std::string_view(symbol_name), ordinal, raw);
    else
        descriptor_names_hold(names, head, symbol_name, ordinal, raw);
}

void long_import_deliver_held(descriptor_names& names, import_sink& imports,
                              reader_sink& messages) {
    std::vector<resolved_dll> dlls;
    dlls.reserve(names.heads.size());
    for (const std::string& head : names.heads) dlls.push_back(resolve_head(names, head));
    for (const descriptor_names::held_import& import : names.held) {
        resolved_dll& dll = dlls[import.head];
        if (dll.unknown) long_import_report_unknown_descriptor(messages, dll.name.c_str());
        dll.unknown = false;
        std::string_view symbol(names.symbol_text.data() + import.symbol_offset,
                                import.symbol_length);
        imports.add(dll.name, symbol, import.ordinal, import.raw);
    }
    descriptor_names_clear(names);
}
