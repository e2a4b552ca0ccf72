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

void print_verdaux(const verdef_record& record, const version_tables& t) {
    for (size_t k = 0; k < record.aux.size(); ++k) {
        const verdaux_record& aux = record.aux[k];
        if (k > 0) print_stdout("%*s", verdef_row_width, "");
        print_stdout(" %08X %08X [%s]\n", aux.vda_name, aux.vda_next,
                     text_at(t.names, aux.name_index));
    }
}

// One Elf_Verdef row and its aux lines.
void print_verdef(const verdef_record& v, const version_tables& t) {
    print_stdout("%04X %04X %04X %04X %08X %08X %08X", unsigned{v.vd_version},
                 unsigned{v.vd_flags}, unsigned{v.vd_ndx}, unsigned{v.vd_cnt}, v.vd_hash, v.vd_aux,
                 v.vd_next);
    // A row with aux entries is finished by the first of them. One whose
    // aux list came up empty stays open.
    if (v.vd_cnt == 0) print_stdout("\n");
    print_verdaux(v, t);
}

void print_vernaux(const verneed_record& record, const version_tables& t) {
    for (const vernaux_record& aux : record.aux) {
        print_stdout("%*s", verneed_row_width, "");
        print_stdout(" %08X %04X %04X %08X %08X [%s]\n", aux.vna_hash, unsigned{aux.vna_flags},
                     unsigned{aux.vna_other}, aux.vna_name, aux.vna_next,
                     text_at(t.names, aux.name_index));
    }
}

// One Elf_Verneed row and its aux lines.
void print_verneed(const verneed_record& v, const version_tables& t) {
    print_stdout("%04X %04X %08X %08X %08X", unsigned{v.vn_version}, unsigned{v.vn_cnt}, v.vn_file,
                 v.vn_aux, v.vn_next);
    print_stdout("%*s", verneed_file_indent, "");
    print_stdout("[%s]\n", text_at(t.file_names, v.file_index));
    print_vernaux(v, t);
}

// The table of the version section in the slot, if there is one: its
// banner and column header, the rows of every record, and the check of the
// record count against sh_info.
template <typename Record>
using print_record_fn = void (*)(const Record&, const version_tables&);

template <typename Record>
void dump_table(elf_context& ctx, int slot, const char* banner,
                const std::vector<column_def>& columns, const std::vector<Record>& records,
                const version_tables& t, print_record_fn<Record> print_record) {
    const elf_section* section = elf_special_section(ctx, slot);
    if (!section) return;
    print_stdout("%s", banner);
    print_header(ctx, columns);
    for (const Record& record : records) print_record(record, t);
    print_count_check(*section, records.size());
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
    dump_table(ctx, elf_slot_verdef, "\n=============== VERDEF ===============\n", verdef_columns,
               tables.verdefs, tables, print_verdef);
    dump_table(ctx, elf_slot_verneed, "\n=============== VERNEED ==============\n",
               verneed_columns, tables.verneeds, tables, print_verneed);
    dump_versym(ctx, tables);
}
