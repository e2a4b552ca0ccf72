#include "elfdump/dump_versions.h"

#include <cstdint>
#include <string>

#include "elf/elf_sections.h"
#include "elf/elf_symbols.h"
#include "elfdump/column_header.h"
#include "runtime/format.h"

namespace {

// Where the aux columns start: the fixed fields of a row take this many
// characters, and continuation lines are indented by as many blanks.
constexpr int verdef_row_width = 46;
constexpr int verneed_row_width = 36;
// The file name goes after the last column of the VERNEED header.
constexpr int verneed_file_indent = 38;

const std::vector<column_def> verdef_columns = {
    {column_u16, "version"}, {column_u16, "flags"}, {column_u16, "ndx"},
    {column_u16, "cnt"},     {column_u32, "hash"},  {column_u32, "aux"},
    {column_u32, "next"},    {column_u32, "aux_name"}, {column_u32, "aux_next"},
};

const std::vector<column_def> verneed_columns = {
    {column_u16, "version"}, {column_u16, "cnt"},      {column_u32, "file"},
    {column_u32, "aux"},     {column_u32, "next"},     {column_u32, "aux_hash"},
    {column_u16, "flags"},   {column_u16, "other"},    {column_u32, "aux_name"},
    {column_u32, "aux_next"},
};

// Seeks to an offset inside a section; false when the sum does not fit.
bool seek_in_section(elf_context& ctx, const elf_section& section, uint64_t offset) {
    if (offset > UINT64_MAX - section.sh_offset) return false;
    return elf_seek(ctx, section.sh_offset + offset);
}

const char* text_at(const std::vector<std::string>& list, uint32_t index) {
    return index < list.size() ? list[index].c_str() : "";
}

void print_header(elf_context& ctx, const std::vector<column_def>& columns) {
    column_header header;
    header.ctx = &ctx;
    build_column_header(header, columns);
    print_column_header(header);
}

void print_count_check(const elf_section& section, size_t collected) {
    if (collected == section.sh_info) return;
    print_stdout("element count mismatch (should be %d, got %d)\n", static_cast<int>(section.sh_info),
                 static_cast<int>(static_cast<uint32_t>(collected)));
}

void print_verdaux(elf_context& ctx, const elf_section& section, const verdef_record& record,
                   const version_tables& t) {
    for (size_t k = 0; k < record.aux.size(); ++k) {
        const version_aux& aux = record.aux[k];
        uint32_t vda_name = 0, vda_next = 0;
        if (!seek_in_section(ctx, section, aux.offset)) return;
        if (!elf_read_u32(ctx, vda_name) || !elf_read_u32(ctx, vda_next)) return;
        if (k > 0) print_stdout("%*s", verdef_row_width, "");
        print_stdout(" %08X %08X [%s]\n", vda_name, vda_next, text_at(t.names, aux.name_index));
    }
}

// One Elf_Verdef row and its aux lines; false ends the table.
bool print_verdef(elf_context& ctx, const elf_section& section, const verdef_record& record,
                  const version_tables& t) {
    if (!seek_in_section(ctx, section, record.offset)) return false;
    uint16_t vd_version = 0, vd_flags = 0, vd_ndx = 0, vd_cnt = 0;
    uint32_t vd_hash = 0, vd_aux = 0, vd_next = 0;
    if (!elf_read_u16(ctx, vd_version) || !elf_read_u16(ctx, vd_flags) ||
        !elf_read_u16(ctx, vd_ndx) || !elf_read_u16(ctx, vd_cnt) || !elf_read_u32(ctx, vd_hash) ||
        !elf_read_u32(ctx, vd_aux) || !elf_read_u32(ctx, vd_next))
        return false;
    print_stdout("%04X %04X %04X %04X %08X %08X %08X", unsigned{vd_version}, unsigned{vd_flags},
                 unsigned{vd_ndx}, unsigned{vd_cnt}, vd_hash, vd_aux, vd_next);
    // A row with aux entries is finished by the first of them. One whose
    // aux list came up empty stays open.
    if (vd_cnt == 0) print_stdout("\n");
    print_verdaux(ctx, section, record, t);
    return true;
}

void dump_verdef(elf_context& ctx, const version_tables& t) {
    const elf_section* section = elf_special_section(ctx, elf_slot_verdef);
    if (!section) return;
    elf_position_guard guard(ctx);
    print_stdout("\n=============== VERDEF ===============\n");
    print_header(ctx, verdef_columns);
    for (const verdef_record& record : t.verdefs)
        if (!print_verdef(ctx, *section, record, t)) break;
    print_count_check(*section, t.verdefs.size());
}

void print_vernaux(elf_context& ctx, const elf_section& section, const verneed_record& record,
                   const version_tables& t) {
    for (const version_aux& aux : record.aux) {
        if (!seek_in_section(ctx, section, aux.offset)) return;
        uint32_t vna_hash = 0, vna_name = 0, vna_next = 0;
        uint16_t vna_flags = 0, vna_other = 0;
        if (!elf_read_u32(ctx, vna_hash) || !elf_read_u16(ctx, vna_flags) ||
            !elf_read_u16(ctx, vna_other) || !elf_read_u32(ctx, vna_name) ||
            !elf_read_u32(ctx, vna_next))
            return;
        print_stdout("%*s", verneed_row_width, "");
        print_stdout(" %08X %04X %04X %08X %08X [%s]\n", vna_hash, unsigned{vna_flags},
                     unsigned{vna_other}, vna_name, vna_next, text_at(t.names, aux.name_index));
    }
}

// One Elf_Verneed row and its aux lines; false ends the table.
bool print_verneed(elf_context& ctx, const elf_section& section, const verneed_record& record,
                   const version_tables& t) {
    if (!seek_in_section(ctx, section, record.offset)) return false;
    uint16_t vn_version = 0, vn_cnt = 0;
    uint32_t vn_file = 0, vn_aux = 0, vn_next = 0;
    if (!elf_read_u16(ctx, vn_version) || !elf_read_u16(ctx, vn_cnt) ||
        !elf_read_u32(ctx, vn_file) || !elf_read_u32(ctx, vn_aux) || !elf_read_u32(ctx, vn_next))
        return false;
    print_stdout("%04X %04X %08X %08X %08X", unsigned{vn_version}, unsigned{vn_cnt}, vn_file,
                 vn_aux, vn_next);
    print_stdout("%*s", verneed_file_indent, "");
    print_stdout("[%s]\n", text_at(t.file_names, record.file_index));
    print_vernaux(ctx, section, record, t);
    return true;
}

void dump_verneed(elf_context& ctx, const version_tables& t) {
    const elf_section* section = elf_special_section(ctx, elf_slot_verneed);
    if (!section) return;
    elf_position_guard guard(ctx);
    print_stdout("\n=============== VERNEED ==============\n");
    print_header(ctx, verneed_columns);
    for (const verneed_record& record : t.verneeds)
        if (!print_verneed(ctx, *section, record, t)) break;
    print_count_check(*section, t.verneeds.size());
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

std::string versym_symbol_name(elf_context& ctx, const symbol_range& range, uint64_t i) {
    if (i == 0) return std::string();
    if (i >= range.count) return "*BAD*";
    return elf_symbol_name(ctx, range.first + i);
}

// The name of a version index; an index no entry defines shows the first
// name, and nothing when there are no names at all.
const char* version_name_of(const version_tables& t, uint16_t index) {
    auto found = t.version_map.find(index);
    return text_at(t.names, found != t.version_map.end() ? found->second : 0);
}

void dump_versym(elf_context& ctx, const version_tables& t) {
    const elf_section* section = elf_special_section(ctx, elf_slot_versym);
    if (!section) return;
    elf_position_guard guard(ctx);
    print_stdout("\n=============== VERSYM ===============\n");
    const symbol_range range = versym_symbols(ctx, *section);
    for (size_t i = 0; i < t.versyms.size(); ++i) {
        const uint16_t v = t.versyms[i];
        // 0 and 1 are the local and the global base version.
        if (v < 2) continue;
        const std::string symbol = versym_symbol_name(ctx, range, i);
        const char* marker = (v & version_hidden) ? "@" : "@@";
        print_stdout("[% 5d] %04X %s%s%s\n", static_cast<int>(static_cast<uint32_t>(i)), unsigned{v},
                     symbol.c_str(), marker, version_name_of(t, static_cast<uint16_t>(v & ~version_hidden)));
    }
}

}  // namespace

void dump_symbol_versions(elf_context& ctx, const version_tables& tables) {
    dump_verdef(ctx, tables);
    dump_verneed(ctx, tables);
    dump_versym(ctx, tables);
}
