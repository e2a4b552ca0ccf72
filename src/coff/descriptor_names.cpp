#include "coff/descriptor_names.h"

#include <cstring>

#include "coff/coff_format.h"
#include "runtime/buffers.h"
#include "runtime/byte_reader.h"

namespace {

constexpr size_t name_buffer_size = max_name_length + 1;

// The reader must have been loaded from these same bytes. Both are only borrowed for the length of
// one scan.
struct member_view {
    const coff_reader& reader;
    const uint8_t* bytes;
    int64_t size;
};

// Both names fill the 8-byte field, so the stored bytes decide.
bool is_section(const uint8_t* header, const char (&name)[9]) {
    return std::memcmp(header, name, 8) == 0;
}

// Names longer than max_name_length are cut here for map keys and targets alike, so a cut name
// still matches itself across members.
std::string symbol_name(const coff_reader& reader, const coff_symbol& symbol) {
    char name[name_buffer_size] = {};
    coff_symbol_name(reader, symbol, name, sizeof name);
    return name;
}

// Relocations are stored at section addresses; the descriptor's Name field
// lies 12 bytes past the section's own.
bool at_name_field(const coff_section& section, const coff_relocation& relocation) {
    uint64_t address = relocation.VirtualAddress;
    // The first test keeps the unsigned subtraction from wrapping. With the section at 0x1000,
    // only a relocation at 0x100C passes.
    return address >= section.VirtualAddress &&
           address - section.VirtualAddress == import_descriptor_name_offset;
}

// The external symbol that the descriptor's Name relocation points at, or
// "" when there is none. Only the first relocation at the field counts, so
// a hostile section costs one pass over its records.
std::string name_field_target(const member_view& member, const coff_section& section) {
    // The 4-byte Name field ends at byte 16, so a shorter section cannot hold it.
    if (section.SizeOfRawData < import_descriptor_name_offset + 4) return {};
    coff_relocation relocation{};
    // The loop ends at the first record that cannot be read, whether the count is used up or the
    // record lies outside the member.
    for (uint32_t i = 0; coff_read_relocation(section, i, member.bytes, member.size,
                                              member.reader.swapped, relocation);
         ++i) {
        if (!at_name_field(section, relocation)) continue;
        uint64_t index = relocation.SymbolTableIndex;
        // This also rejects an index past the table, so it must come before the entry is decoded.
        if (!coff_is_symbol_record(member.reader, index)) return {};
        const coff_symbol target = coff_symbol_at(member.reader, index);
        if (target.StorageClass != coff_storage_external) return {};
        return symbol_name(member.reader, target);
    }
    return {};
}

// The zero-terminated text at the symbol's offset in its section, cut as
// every name is; "" when it does not end inside the section.
std::string text_at(const member_view& member, const coff_section& section, uint64_t offset) {
    byte_reader data = coff_section_data(section, member.bytes, member.size);
    std::string_view text;
    if (offset > static_cast<uint64_t>(data.size) ||
        !reader_seek(data, static_cast<int64_t>(offset)) || !reader_cstring(data, text))
        return {};
    return std::string(text.substr(0, max_name_length));
}

// A flag is set only after a usable definition, so a symbol that yields nothing leaves the next
// one its chance.
struct scan_progress {
    bool head_found = false;
    bool name_found = false;
};

void scan_symbol(descriptor_names& names, const member_view& member, const coff_symbol& symbol,
                 scan_progress& progress) {
    if (symbol.StorageClass != coff_storage_external) return;
    const uint8_t* header =
        coff_section_header_at(member.reader, member.bytes, member.size, symbol.SectionNumber);
    if (!header) return;
    // Most members hold neither section: their headers are not decoded.
    const bool head = !progress.head_found && is_section(header, ".idata$2");
    const bool name = !head && !progress.name_found && is_section(header, ".idata$7");
    coff_section section;
    if (!(head || name) ||
        !coff_read_section(header, coff_section_header_bytes, member.reader.swapped, section))
        return;
    if (head) {
        std::string target = name_field_target(member, section);
        if (target.empty()) return;
        progress.head_found = true;
        names.name_symbol_of_head.emplace(symbol_name(member.reader, symbol), std::move(target));
    } else {
        std::string dll = text_at(member, section, symbol.Value);
        if (dll.empty()) return;
        progress.name_found = true;
        names.dll_of_name_symbol.emplace(symbol_name(member.reader, symbol), std::move(dll));
    }
}

// Gives equal names one number, their index in heads. Runs of the same head, compared with the
// last one added, skip the map lookup.
uint32_t head_number(descriptor_names& names, std::string_view head) {
    if (!names.heads.empty() && names.heads.back() == head)
        return static_cast<uint32_t>(names.heads.size() - 1);
    auto found = names.head_numbers.find(head);
    if (found != names.head_numbers.end()) return found->second;
    uint32_t number = static_cast<uint32_t>(names.heads.size());
    names.heads.emplace_back(head);
    names.head_numbers.emplace(std::string(head), number);
    return number;
}

}  // namespace

void descriptor_names_scan(descriptor_names& names, const coff_reader& reader,
                           const uint8_t* bytes, int64_t size) {
    const member_view member{reader, bytes, size};
    const uint64_t count = reader.symbol_count;
    scan_progress progress;
    // Auxiliary entries are stepped over, as they are not symbols: a record at 5 with two of them
    // leads to 8.
    for (uint64_t i = 0; i < count;
         i += 1 + uint64_t{coff_entry_aux_count(coff_symbol_entry(reader, i))})
        scan_symbol(names, member, coff_symbol_at(reader, i), progress);
}

void descriptor_names_hold(descriptor_names& names, std::string_view head,
                           std::string_view symbol, uint32_t ordinal, bool raw) {
    descriptor_names::held_import import{head_number(names, head), names.symbol_text.size(),
                                         symbol.size(), ordinal, raw};
    names.symbol_text.append(symbol);
    names.symbol_text.push_back('\0');
    names.held.push_back(import);
}

// The returned view points into the map's own string, so it must not be used after a clear.
std::string_view descriptor_names_dll(const descriptor_names& names, std::string_view head) {
    auto head_found = names.name_symbol_of_head.find(head);
    if (head_found == names.name_symbol_of_head.end()) return {};
    auto name_found = names.dll_of_name_symbol.find(head_found->second);
    if (name_found == names.dll_of_name_symbol.end()) return {};
    return name_found->second;
}

void descriptor_names_clear(descriptor_names& names) { names = descriptor_names{}; }
