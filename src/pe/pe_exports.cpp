#include "pe/pe_exports.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/buffers.h"
#include "runtime/byte_reader.h"
#include "runtime/byte_words.h"

namespace {

constexpr uint64_t export_directory_size = 40;
// Ordinals are 16 bits wide, so no more entries can be told apart; the cap
// also bounds what the address table may make this reader allocate.
constexpr uint32_t max_functions = 65536;
// The name pointer and ordinal tables are read this many entries at a
// time: NumberOfNames has no cap of its own, and a claim the file's bytes
// do not bear out ends at its first bad name, before most of it is read.
constexpr uint64_t names_per_read = 4096;
constexpr int32_t register_argument_bytes = 8;
// Names past NumberOfFunctions are warned about one by one up to this many,
// then once for the rest: a damaged ordinal table can send every name of a
// large image there.
constexpr int64_t warned_names_past_table = 8;

struct export_directory {
    uint32_t rva = 0;   // of the directory, from the data directory entry
    uint32_t size = 0;  // forwarders point inside [rva, rva + size)
    uint32_t Name = 0;
    uint32_t Base = 0;
    uint32_t NumberOfFunctions = 0;
    uint32_t NumberOfNames = 0;
    uint32_t AddressOfFunctions = 0;
    uint32_t AddressOfNames = 0;
    uint32_t AddressOfNameOrdinals = 0;
};

// What the names say of one address table entry.
struct export_slot {
    bool named = false;   // some name points at it
    bool listed = false;  // and one of them gives its line: the one held
    std::string name;
};

std::string read_failure(const char* what) {
    return pe_format("the %s could not be read", what);
}

bool read_directory(const pe_image& image, export_directory& dir, std::string& why) {
    dir.rva = image.export_directory.VirtualAddress;
    dir.size = image.export_directory.Size;
    std::vector<uint8_t> bytes;
    const pe_read_status status = pe_read_rva(image, dir.rva, export_directory_size, bytes);
    if (status != pe_read_ok) {
        why = status == pe_read_unmapped
                  ? pe_format("the export directory at RVA 0x%x is not mapped", dir.rva)
                  : read_failure("export directory");
        return false;
    }
    byte_reader r = make_reader(bytes.data(), static_cast<int64_t>(bytes.size()));
    reader_skip(r, 12);  // Characteristics, TimeDateStamp, MajorVersion, MinorVersion
    dir.Name = reader_u32(r);
    dir.Base = reader_u32(r);
    dir.NumberOfFunctions = reader_u32(r);
    dir.NumberOfNames = reader_u32(r);
    dir.AddressOfFunctions = reader_u32(r);
    dir.AddressOfNames = reader_u32(r);
    dir.AddressOfNameOrdinals = reader_u32(r);
    if (dir.NumberOfFunctions > max_functions) {
        why = pe_format("the export table claims %u functions (NumberOfFunctions), more than %u",
                        dir.NumberOfFunctions, max_functions);
        return false;
    }
    return true;
}

// A table of count entries at rva must be mapped whole. An RVA of 0 means
// no table (Wine's msnet32.dll leaves its ordinal table's so, with no
// names to need it); with a count above 0 the table reads as empty, with
// a warning, rather than failing the image.
bool check_table(const pe_image& image, const char* field, const char* count_field, uint32_t rva,
                 uint64_t& count, uint64_t entry_size, reader_sink& messages, std::string& why) {
    if (count == 0) return true;
    if (rva == 0) {
        messages.format_warning("the export table's %s is 0 while its %s is %llu; read as an empty table",
                                field, count_field, static_cast<unsigned long long>(count));
        count = 0;
        return true;
    }
    if (pe_mapped_span(image, rva) < count * entry_size) {
        why = pe_format("the export table's %s (RVA 0x%x, %llu entries) is not mapped whole", field, rva,
                        static_cast<unsigned long long>(count));
        return false;
    }
    return true;
}

// entry_size-byte little-endian entries of a table checked whole.
bool read_entries(const pe_image& image, uint64_t rva, uint64_t count, int entry_size,
                  std::vector<uint32_t>& out, const char* what, std::string& why) {
    out.clear();
    if (count == 0) return true;
    std::vector<uint8_t> bytes;
    if (pe_read_rva(image, rva, count * entry_size, bytes) != pe_read_ok) {
        why = read_failure(what);
        return false;
    }
    byte_reader r = make_reader(bytes.data(), static_cast<int64_t>(bytes.size()));
    out.resize(static_cast<size_t>(count));
    for (uint32_t& entry : out) entry = static_cast<uint32_t>(reader_uint(r, entry_size));
    return !r.failed;
}

enum class name_status { ok, unmapped, unterminated, failed };

// The NUL-terminated name at rva, within its section's bytes and within
// max_name_length characters; the view points into buffer.
name_status read_name(const pe_image& image, uint32_t rva, std::vector<uint8_t>& buffer,
                      std::string_view& name) {
    const uint64_t span = std::min<uint64_t>(pe_mapped_span(image, rva), max_name_length + 1);
    if (span == 0) return name_status::unmapped;
    if (pe_read_rva(image, rva, span, buffer) != pe_read_ok) return name_status::failed;
    const void* end = std::memchr(buffer.data(), 0, buffer.size());
    if (!end) return name_status::unterminated;
    name = std::string_view(reinterpret_cast<const char*>(buffer.data()),
                            static_cast<size_t>(static_cast<const uint8_t*>(end) - buffer.data()));
    return name_status::ok;
}

bool holds_control_character(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto size = static_cast<int64_t>(text.size());
    return control_at_or_after(bytes, 0, size) < size;
}

// The directory's Name, when it is readable and fit to head a file.
std::string read_dll_name(const pe_image& image, uint32_t rva) {
    std::vector<uint8_t> buffer;
    std::string_view name;
    if (rva == 0 || read_name(image, rva, buffer, name) != name_status::ok) return {};
    if (holds_control_character(name)) return {};
    return std::string(name);
}

bool in_ordinal_range(uint64_t ordinal) { return ordinal >= 1 && ordinal <= 65535; }

std::string bad_name(uint64_t index, uint32_t rva, name_status status) {
    if (status == name_status::failed) return read_failure("export names");
    const char* what = status == name_status::unmapped
                           ? "is not mapped"
                           : "does not end within its section or within 1023 characters";
    return pe_format("export name %llu (RVA 0x%x) %s", static_cast<unsigned long long>(index), rva, what);
}

// The export data's own range, read once when its section's file data
// holds all of it (so that its size is borne out by bytes of the file):
// linkers put the names there, and each is then found without a read of
// its own.
struct held_export_data {
    uint64_t rva = 0;
    const pe_section_header* section = nullptr;
    std::vector<uint8_t> bytes;
};

held_export_data hold_export_data(const pe_image& image, const export_directory& dir) {
    held_export_data held;
    held.section = pe_section_of(image, dir.rva);
    if (!held.section || dir.size == 0) return held;
    const uint64_t from = dir.rva - held.section->VirtualAddress;
    const uint64_t file_end = std::min<uint64_t>(
        held.section->SizeOfRawData,
        held.section->PointerToRawData >= static_cast<uint64_t>(image.file_size)
            ? 0
            : static_cast<uint64_t>(image.file_size) - held.section->PointerToRawData);
    if (from + dir.size > file_end || pe_read_rva(image, dir.rva, dir.size, held.bytes) != pe_read_ok) {
        held.bytes.clear();
        return held;
    }
    held.rva = dir.rva;
    return held;
}

// The name at rva from the held bytes, when they hold it with its NUL and
// rva maps through the same section; false sends the caller the long way,
// which also tells what is wrong with a bad name.
bool held_name(const pe_image& image, const held_export_data& held, uint32_t rva, std::string_view& name) {
    if (held.bytes.empty() || rva < held.rva || rva - held.rva >= held.bytes.size() ||
        pe_section_of(image, rva) != held.section)
        return false;
    const size_t from = static_cast<size_t>(rva - held.rva);
    const size_t n = std::min(held.bytes.size() - from, max_name_length + 1);
    const uint8_t* start = held.bytes.data() + from;
    const void* end = std::memchr(start, 0, n);
    if (!end) return false;
    name = std::string_view(reinterpret_cast<const char*>(start),
                            static_cast<size_t>(static_cast<const uint8_t*>(end) - start));
    return true;
}

// Everything the names are attached with, passed to each step.
struct name_pass {
    const pe_image& image;
    const export_directory& dir;
    const std::vector<uint32_t>& eat;
    std::vector<export_slot>& slots;
    reader_sink& messages;
    pe_export_map& map;
    held_export_data held;
    std::vector<uint8_t> buffer;
    int64_t warned_past_table = 0;  // names past NumberOfFunctions warned about one by one
};

// One name j, pointing at EAT index `index`: it marks its slot, and gives
// the slot's line when it comes first in byte order of the names there.
// Every name is read and checked, also one that gives no line: a name
// table of zeros past the file's bytes then ends at its first entry, so
// the work stays in step with the bytes the file holds, whatever
// NumberOfNames claims.
bool attach_name(name_pass& pass, uint64_t j, uint32_t name_rva, uint32_t index, std::string& why) {
    pe_export_map& map = pass.map;
    std::string_view name;
    if (!held_name(pass.image, pass.held, name_rva, name)) {
        const name_status status = read_name(pass.image, name_rva, pass.buffer, name);
        if (status != name_status::ok) {
            why = bad_name(j, name_rva, status);
            return false;
        }
    }
    if (index >= pass.dir.NumberOfFunctions) {
        ++map.names_past_table;
        if (pass.warned_past_table == warned_names_past_table) return true;
        ++pass.warned_past_table;
        pass.messages.format_warning(
            "export name %llu points at index %u, at or past NumberOfFunctions (%u); it is passed over",
            static_cast<unsigned long long>(j), index, pass.dir.NumberOfFunctions);
        return true;
    }
    if (pass.eat[index] == 0) {
        ++map.names_at_holes;
        return true;
    }
    export_slot& slot = pass.slots[index];
    slot.named = true;
    const uint64_t ordinal = uint64_t{pass.dir.Base} + index;
    if (!in_ordinal_range(ordinal)) return true;
    if (name.empty()) {
        ++map.empty_names;
        return true;
    }
    if (holds_control_character(name)) {
        ++map.control_character;
        // The import registry's text for the same refusal, so that both
        // sources of a map warn alike.
        pass.messages.format_warning("import by ordinal %u ignored: its name holds a control character",
                                     static_cast<uint32_t>(ordinal));
        return true;
    }
    if (!slot.listed) {
        slot.listed = true;
        slot.name.assign(name);
        return true;
    }
    ++map.shared_ordinal_names;
    if (name < std::string_view(slot.name)) slot.name.assign(name);
    return true;
}

// The counts a name can add to; what one more name like the last adds.
struct name_counts {
    int64_t past_table, at_holes, empty, control, shared;
};

name_counts counts_of(const pe_export_map& map) {
    return {map.names_past_table, map.names_at_holes, map.empty_names, map.control_character,
            map.shared_ordinal_names};
}

void add_counts(pe_export_map& map, const name_counts& before, const name_counts& after, uint64_t times) {
    const auto grow = [times](int64_t& field, int64_t from, int64_t to) {
        field += (to - from) * static_cast<int64_t>(times);
    };
    grow(map.names_past_table, before.past_table, after.past_table);
    grow(map.names_at_holes, before.at_holes, after.at_holes);
    grow(map.empty_names, before.empty, after.empty);
    grow(map.control_character, before.control, after.control);
    grow(map.shared_ordinal_names, before.shared, after.shared);
}

// Whether every entry from entry `start` on lies where both tables read as
// zero, past the bytes the file holds.
bool only_zeros_from(const name_pass& pass, uint64_t start, uint64_t count) {
    return start * 4 >= pe_file_backed_span(pass.image, pass.dir.AddressOfNames) &&
           start * 2 >= pe_file_backed_span(pass.image, pass.dir.AddressOfNameOrdinals) && start < count;
}

// Entries that read as zero all name RVA 0 and point at index 0, so all
// but the first two do as the second did: they are counted, not walked.
// A small file whose sections claim gigabytes of zeros would otherwise
// make NumberOfNames, up to 2^32, the measure of the work.
bool attach_zero_names(name_pass& pass, uint64_t start, uint64_t count, std::string& why) {
    const uint64_t walked = std::min<uint64_t>(2, count - start);
    name_counts before = counts_of(pass.map);
    for (uint64_t k = 0; k < walked; ++k) {
        before = counts_of(pass.map);
        if (!attach_name(pass, start + k, 0, 0, why)) return false;
    }
    add_counts(pass.map, before, counts_of(pass.map), count - start - walked);
    return true;
}

// The index -> names map in one pass over the name pointer and ordinal
// tables, read a slice at a time.
bool attach_names(name_pass& pass, uint64_t count, std::string& why) {
    std::vector<uint32_t> pointers, indexes;
    for (uint64_t start = 0; start < count; start += names_per_read) {
        if (only_zeros_from(pass, start, count)) {
            if (!attach_zero_names(pass, start, count, why)) return false;
            break;
        }
        const uint64_t n = std::min(names_per_read, count - start);
        if (!read_entries(pass.image, uint64_t{pass.dir.AddressOfNames} + start * 4, n, 4, pointers,
                          "name pointer table", why) ||
            !read_entries(pass.image, uint64_t{pass.dir.AddressOfNameOrdinals} + start * 2, n, 2, indexes,
                          "ordinal table", why))
            return false;
        for (uint64_t k = 0; k < n; ++k)
            if (!attach_name(pass, start + k, pointers[k], indexes[k], why)) return false;
    }
    const int64_t unwarned = pass.map.names_past_table - pass.warned_past_table;
    if (unwarned > 0)
        pass.messages.format_warning("%lld more export names point at or past NumberOfFunctions (%u); "
                                     "they are passed over",
                                     static_cast<long long>(unwarned), pass.dir.NumberOfFunctions);
    return true;
}

bool is_forwarder(const export_directory& dir, uint32_t entry) {
    return entry >= dir.rva && uint64_t{entry} < uint64_t{dir.rva} + dir.size;
}

// The lines, in ordinal order, and the counts of entries that give none.
void list_exports(const export_directory& dir, const std::vector<uint32_t>& eat,
                  std::vector<export_slot>& slots, pe_export_map& map) {
    map.named.reserve(static_cast<size_t>(
        std::count_if(slots.begin(), slots.end(), [](const export_slot& slot) { return slot.listed; })));
    for (size_t i = 0; i < eat.size(); ++i) {
        const uint64_t ordinal = uint64_t{dir.Base} + i;
        export_slot& slot = slots[i];
        if (eat[i] == 0) {
            ++map.holes;
        } else if (!slot.named) {
            ++map.unnamed;
        } else if (!in_ordinal_range(ordinal)) {
            ++map.out_of_range;
        } else if (slot.listed) {
            if (is_forwarder(dir, eat[i])) ++map.forwarded;
            map.named.push_back({static_cast<uint32_t>(ordinal), std::move(slot.name)});
        }
    }
}

bool read_exports(linput* input, reader_sink& messages, pe_export_map& map, std::string& why) {
    pe_image image;
    if (!pe_read_headers(input, image, why)) return false;
    map.machine = image.Machine;
    if (!image.has_export_entry) return true;
    export_directory dir;
    if (!read_directory(image, dir, why)) return false;
    uint64_t functions = dir.NumberOfFunctions, names = dir.NumberOfNames, ordinals = dir.NumberOfNames;
    if (!check_table(image, "AddressOfFunctions", "NumberOfFunctions", dir.AddressOfFunctions, functions,
                     4, messages, why) ||
        !check_table(image, "AddressOfNames", "NumberOfNames", dir.AddressOfNames, names, 4, messages,
                     why) ||
        !check_table(image, "AddressOfNameOrdinals", "NumberOfNames", dir.AddressOfNameOrdinals, ordinals,
                     2, messages, why))
        return false;
    // An address table read as empty has been warned about: its names,
    // which would each point past it, are passed over without a warning each.
    const bool eat_dropped = functions < dir.NumberOfFunctions;
    dir.NumberOfFunctions = static_cast<uint32_t>(functions);
    std::vector<uint32_t> eat;
    if (!read_entries(image, dir.AddressOfFunctions, functions, 4, eat, "export address table", why))
        return false;
    std::vector<export_slot> slots(eat.size());
    // Names can be paired with entries only when both tables are there.
    name_pass pass{image, dir, eat, slots, messages, map, hold_export_data(image, dir), {}};
    if (!eat_dropped && !attach_names(pass, std::min(names, ordinals), why)) return false;
    map.has_export_table = true;
    map.dll_name = read_dll_name(image, dir.Name);
    list_exports(dir, eat, slots, map);
    return true;
}

}  // namespace

bool pe_read_exports(linput* input, reader_sink& messages, pe_export_map& map, std::string& why) {
    map = pe_export_map{};
    const bool read = read_exports(input, messages, map, why);
    linput_seek(input, 0, seek_set);
    return read;
}

pe_undecorated pe_undecorate_export(std::string_view exported) {
    const pe_undecorated unchanged{exported, -1};
    // C++ names carry '@' of their own and are never undecorated.
    if (exported.empty() || exported[0] == '?') return unchanged;
    const size_t at = exported.rfind('@');
    if (at == std::string_view::npos || at + 1 == exported.size()) return unchanged;
    const std::string_view digits = exported.substr(at + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return unchanged;
    const char first = exported[0];
    const size_t from = first == '_' || first == '@' ? 1 : 0;
    if (at <= from) return unchanged;
    // A suffix too large for 32 bits stays at the largest value, as the
    // import registry keeps it: a wrapped one could turn negative.
    int64_t value = 0;
    for (char digit : digits) value = std::min<int64_t>(value * 10 + (digit - '0'), INT32_MAX);
    int32_t pascal = static_cast<int32_t>(value);
    if (first == '@') pascal = std::max(pascal - register_argument_bytes, int32_t{0});
    return {exported.substr(from, at - from), pascal};
}
