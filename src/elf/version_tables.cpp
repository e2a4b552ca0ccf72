// Collecting the version tables from the GNU symbol-versioning sections.
// Each section's bytes are read once; its chains are then walked over
// those bytes with a reader per entry, so no link or count from the file
// can reach outside them.
#include "elf/version_tables.h"

#include <algorithm>

#include "elf/elf_sections.h"
#include "elf/elf_symbols.h"
#include "runtime/byte_reader.h"
#include "runtime/input_file.h"

namespace {

// Entries of a well-formed section never overlap, so together the entries
// of its chains cover at most its bytes. A walk that would spend more than
// that has run past the section: that is how a chain whose links are
// shorter than its entries, so that they overlap, comes to an end.
struct walk_budget {
    uint64_t left;
    bool spend(uint64_t n) {
        if (n > left) return false;
        left -= n;
        return true;
    }
};

// The section's bytes with the walk that spends them.
struct section_walk {
    elf_context& ctx;
    const elf_section& section;
    std::vector<uint8_t> bytes;
    walk_budget budget;
    // Version sections name many entries after the same string; each
    // distinct offset is read once.
    std::map<uint32_t, uint32_t> names_seen;
    std::map<uint32_t, uint32_t> files_seen;
};

section_walk start_walk(elf_context& ctx, const elf_section& section) {
    section_walk walk{ctx, section, version_section_bytes(ctx, section), {0}, {}, {}};
    walk.budget.left = walk.bytes.size();
    return walk;
}

// A reader over the entry of `size` bytes at `offset`, when the entry lies
// inside the section's bytes and the walk can still afford it.
bool take_entry(section_walk& walk, uint64_t offset, uint64_t size, byte_reader& entry) {
    const uint64_t have = walk.bytes.size();
    if (offset > have || size > have - offset || !walk.budget.spend(size)) return false;
    entry = make_reader(walk.bytes.data() + offset, static_cast<int64_t>(size), walk.ctx.big_endian);
    return true;
}

// Walks a chain of entries of `size` bytes from offset `at`, at most
// `limit` of them. `visit` reads each entry, given its reader and offset,
// and returns the entry's next link; a zero link ends the chain, as does an
// entry that does not fit or that the budget cannot afford. Offsets are
// walked in 64 bits: an entry's offset lies inside the bytes read and a
// link adds at most 32 bits, so a link that would wrap around in 32 bits
// leads past the section instead of back to its start.
template <typename Visit>
void walk_chain(section_walk& walk, uint64_t at, uint64_t size, uint64_t limit, Visit visit) {
    byte_reader entry;
    for (uint64_t k = 0; k < limit && take_entry(walk, at, size, entry); ++k) {
        const uint32_t link = visit(entry, at);
        if (link == 0) return;
        at += link;
    }
}

// The top-level chains are bounded by the section's bytes alone.
constexpr uint64_t unlimited = UINT64_MAX;

uint32_t add_text(std::vector<std::string>& list, std::map<uint32_t, uint32_t>& seen,
                  section_walk& walk, uint32_t name_offset) {
    auto known = seen.find(name_offset);
    if (known != seen.end()) return known->second;
    list.push_back(elfdump_version_name(walk.ctx, walk.section, name_offset));
    const uint32_t index = static_cast<uint32_t>(list.size() - 1);
    seen.emplace(name_offset, index);
    return index;
}

uint32_t add_name(version_tables& t, section_walk& walk, uint32_t name_offset) {
    return add_text(t.names, walk.names_seen, walk, name_offset);
}

vernaux_record read_vernaux(byte_reader& e, uint64_t at) {
    vernaux_record a{};
    a.offset = at;
    a.vna_hash = reader_u32(e);
    a.vna_flags = reader_u16(e);
    a.vna_other = reader_u16(e);
    a.vna_name = reader_u32(e);
    a.vna_next = reader_u32(e);
    return a;
}

// The Elf_Vernaux list of one Elf_Verneed entry.
void collect_vernaux(version_tables& t, section_walk& walk, verneed_record& record) {
    const uint64_t first = record.offset + record.vn_aux;
    walk_chain(walk, first, vernaux_entry_size, record.vn_cnt, [&](byte_reader& e, uint64_t at) {
        vernaux_record a = read_vernaux(e, at);
        a.name_index = add_name(t, walk, a.vna_name);
        // The hidden bit belongs to versym values, not to the index.
        const uint16_t index = static_cast<uint16_t>(a.vna_other & ~version_hidden);
        if (index != 0) t.version_map[index] = a.name_index;
        record.aux.push_back(a);
        return a.vna_next;
    });
}

verneed_record read_verneed(byte_reader& e, uint64_t at) {
    verneed_record v{};
    v.offset = at;
    v.vn_version = reader_u16(e);
    v.vn_cnt = reader_u16(e);
    v.vn_file = reader_u32(e);
    v.vn_aux = reader_u32(e);
    v.vn_next = reader_u32(e);
    return v;
}

// Walks the top-level chain of the version section in the slot, if there
// is one. `take` decodes an entry, collects what hangs off it and returns
// its next link.
template <typename Take>
void walk_section(elf_context& ctx, int slot, uint64_t entry_size, Take take) {
    const elf_section* section = elf_special_section(ctx, slot);
    if (!section) return;
    section_walk walk = start_walk(ctx, *section);
    walk_chain(walk, 0, entry_size, unlimited,
               [&](byte_reader& e, uint64_t at) { return take(walk, e, at); });
}

void collect_verneed(elf_context& ctx, version_tables& t) {
    walk_section(ctx, elf_slot_verneed, verneed_entry_size,
                 [&](section_walk& walk, byte_reader& e, uint64_t at) {
        verneed_record record = read_verneed(e, at);
        record.file_index = add_text(t.file_names, walk.files_seen, walk, record.vn_file);
        collect_vernaux(t, walk, record);
        const uint32_t next = record.vn_next;
        t.verneeds.push_back(std::move(record));
        return next;
    });
}

verdaux_record read_verdaux(byte_reader& e, uint64_t at) {
    verdaux_record a{};
    a.offset = at;
    a.vda_name = reader_u32(e);
    a.vda_next = reader_u32(e);
    return a;
}

// The Elf_Verdaux list of one Elf_Verdef entry.
void collect_verdaux(version_tables& t, section_walk& walk, verdef_record& record) {
    const uint64_t first = record.offset + record.vd_aux;
    walk_chain(walk, first, verdaux_entry_size, record.vd_cnt, [&](byte_reader& e, uint64_t at) {
        verdaux_record a = read_verdaux(e, at);
        a.name_index = add_name(t, walk, a.vda_name);
        record.aux.push_back(a);
        return a.vda_next;
    });
}

verdef_record read_verdef(byte_reader& e, uint64_t at) {
    verdef_record v{};
    v.offset = at;
    v.vd_version = reader_u16(e);
    v.vd_flags = reader_u16(e);
    v.vd_ndx = reader_u16(e);
    v.vd_cnt = reader_u16(e);
    v.vd_hash = reader_u32(e);
    v.vd_aux = reader_u32(e);
    v.vd_next = reader_u32(e);
    return v;
}

void collect_verdef(elf_context& ctx, version_tables& t) {
    walk_section(ctx, elf_slot_verdef, verdef_entry_size,
                 [&](section_walk& walk, byte_reader& e, uint64_t at) {
        verdef_record record = read_verdef(e, at);
        collect_verdaux(t, walk, record);
        // The first aux entry names the version itself; later ones name
        // its parents.
        if (record.vd_ndx != 0 && !record.aux.empty())
            t.version_map[record.vd_ndx] = record.aux.front().name_index;
        const uint32_t next = record.vd_next;
        t.verdefs.push_back(std::move(record));
        return next;
    });
}

// The symbols the versym entries belong to: entry i is record first + i
// of the symbol list, for i below count.
struct symbol_range {
    uint64_t first;
    uint64_t count;
};

symbol_range versym_symbols(const elf_context& ctx, const elf_section& versym) {
    const uint64_t statics = ctx.static_symbol_count;
    const uint64_t all = ctx.symbols.size();
    if (versym.sh_link == ctx.special[elf_slot_symtab] && statics != 0) return {0, statics};
    return {statics, all > statics ? all - statics : 0};
}

// The symbols of a range all come from one table, so a name offset stands
// for one text.
struct symbol_namer {
    elf_context& ctx;
    symbol_range range;
    version_tables& tables;
    std::map<uint32_t, std::string_view> others;  // by name offset
};

// The bytes of the image at offset, at most size of them, as far as they
// lie inside it. A read that stops short keeps what arrived and calls
// on_short(wanted, result) while the input still stands where it stopped.
template <typename short_read_fn>
std::vector<uint8_t> image_bytes(elf_context& ctx, uint64_t offset, uint64_t size,
                                 short_read_fn on_short) {
    std::vector<uint8_t> bytes;
    const uint64_t image_size = ctx.image_size;
    if (offset >= image_size) return bytes;
    const uint64_t wanted = std::min(size, image_size - offset);
    elf_position_guard guard(ctx);
    if (!elf_seek(ctx, offset)) return bytes;
    bytes.resize(wanted);
    const int64_t n = linput_read(ctx.input, bytes.data(), static_cast<int64_t>(wanted));
    if (n != static_cast<int64_t>(wanted)) {
        on_short(wanted, n);
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    return bytes;
}

// The string table the range's names come from. Read without a warning: a
// short read only leaves fewer names to point into.
std::vector<uint8_t> read_symbol_strings(elf_context& ctx, const symbol_range& range) {
    const bool is_static = range.first < ctx.static_symbol_count;
    const elf_string_slot& slot = is_static ? ctx.symbol_strings : ctx.dynamic_strings;
    if (!elf_slot_set(slot)) return {};
    return image_bytes(ctx, slot.offset, slot.size, [](uint64_t, int64_t) {});
}

// Reading a name raises no message: a read that fails shows in the text
// itself, as "{truncated name}". So nothing is printed out of its place
// when names are read here rather than while the rows are printed.
std::string_view symbol_name_of(symbol_namer& n, uint64_t i) {
    if (i == 0) return std::string_view();
    if (i >= n.range.count) return "*BAD*";
    const uint32_t offset = n.ctx.symbols[n.range.first + i].st_name;
    auto known = n.others.find(offset);
    if (known != n.others.end()) return known->second;
    const std::string& text = elf_symbol_name(n.ctx, n.range.first + i);
    const std::vector<uint8_t>& strings = n.tables.symbol_strings;
    const std::string_view table(reinterpret_cast<const char*>(strings.data()), strings.size());
    if (offset <= table.size() && table.substr(offset, text.size()) == text)
        return table.substr(offset, text.size());
    n.tables.other_symbol_names.push_front(text);
    return n.others.emplace(offset, n.tables.other_symbol_names.front()).first->second;
}

void name_versym_symbols(elf_context& ctx, const elf_section& section, version_tables& t) {
    const symbol_range range = versym_symbols(ctx, section);
    t.symbol_strings = read_symbol_strings(ctx, range);
    symbol_namer namer{ctx, range, t, {}};
    t.versym_names.reserve(t.versyms.size());
    // 0 and 1 are the local and the global base version: such entries get
    // no row, so their names are not read.
    for (size_t i = 0; i < t.versyms.size(); ++i)
        t.versym_names.push_back(t.versyms[i] < 2 ? std::string_view() : symbol_name_of(namer, i));
}

void read_versyms(elf_context& ctx, const elf_section& section, version_tables& t) {
    const std::vector<uint8_t> bytes = version_section_bytes(ctx, section);
    byte_reader r = make_reader(bytes.data(), static_cast<int64_t>(bytes.size()), ctx.big_endian);
    // An odd last byte holds no entry.
    t.versyms.reserve(bytes.size() / 2);
    while (reader_has(r, 2)) t.versyms.push_back(reader_u16(r));
}

void collect_versym(elf_context& ctx, version_tables& t) {
    const elf_section* section = elf_special_section(ctx, elf_slot_versym);
    if (!section) return;
    read_versyms(ctx, *section, t);
    name_versym_symbols(ctx, *section, t);
}

}  // namespace

std::vector<uint8_t> version_section_bytes(elf_context& ctx, const elf_section& section) {
    return image_bytes(ctx, section.sh_offset, section.sh_size,
                       [&ctx](uint64_t wanted, int64_t got) { elf_read_error(ctx, wanted, got); });
}

std::string elfdump_version_name(elf_context& ctx, const elf_section& section, uint32_t name_offset) {
    // Section 0 is never a string table.
    elf_string_slot table{};
    if (section.sh_link != 0 && section.sh_link < ctx.sections.size()) {
        const elf_section& strings = ctx.sections[section.sh_link];
        table = {strings.sh_offset, strings.sh_size};
    }
    // A name may run on past its table to the end of the input; the string
    // reader cuts it at the name limit, so a table without a zero byte
    // cannot make every entry name megabytes.
    std::string text;
    elf_table_string(ctx, text, table, name_offset);
    return text;
}

void collect_version_tables(elf_context& ctx, version_tables& tables) {
    tables = version_tables{};
    elf_position_guard guard(ctx);
    // Needs first: a versym index that no entry defines shows names[0],
    // which is then the first needed version.
    collect_verneed(ctx, tables);
    collect_verdef(ctx, tables);
    collect_versym(ctx, tables);
}
