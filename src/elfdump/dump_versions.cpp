#include "elfdump/dump_versions.h"

#include <cstdint>
#include <string>

#include "elf/elf_sections.h"
#include "elfdump/column_header.h"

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

void print_header(elf_context& ctx, const std::vector<column_def>& columns, output_writer& out) {
    column_header header;
    header.ctx = &ctx;
    build_column_header(header, columns);
    print_column_header(header, out);
}

void print_count_check(const elf_section& section, size_t collected, output_writer& out) {
    if (collected == section.sh_info) return;
    out.print("element count mismatch (should be %d, got %d)\n", static_cast<int>(section.sh_info),
              static_cast<int>(static_cast<uint32_t>(collected)));
}

void print_verdaux(const verdef_record& record, const version_tables& t, output_writer& out) {
    for (size_t k = 0; k < record.aux.size(); ++k) {
        const verdaux_record& aux = record.aux[k];
        if (k > 0) out.print("%*s", verdef_row_width, "");
        out.print(" %08X %08X [%s]\n", aux.vda_name, aux.vda_next, text_at(t.names, aux.name_index));
    }
}

// One Elf_Verdef row and its aux lines.
void print_verdef(const verdef_record& v, const version_tables& t, output_writer& out) {
    out.print("%04X %04X %04X %04X %08X %08X %08X", unsigned{v.vd_version}, unsigned{v.vd_flags},
              unsigned{v.vd_ndx}, unsigned{v.vd_cnt}, v.vd_hash, v.vd_aux, v.vd_next);
    // A row with aux entries is finished by the first of them. One whose
    // aux list came up empty stays open.
    if (v.vd_cnt == 0) out.print("\n");
    print_verdaux(v, t, out);
}

void print_vernaux(const verneed_record& record, const version_tables& t, output_writer& out) {
    for (const vernaux_record& aux : record.aux) {
        out.print("%*s", verneed_row_width, "");
        out.print(" %08X %04X %04X %08X %08X [%s]\n", aux.vna_hash, unsigned{aux.vna_flags},
                  unsigned{aux.vna_other}, aux.vna_name, aux.vna_next,
                  text_at(t.names, aux.name_index));
    }
}

// One Elf_Verneed row and its aux lines.
void print_verneed(const verneed_record& v, const version_tables& t, output_writer& out) {
    out.print("%04X %04X %08X %08X %08X", unsigned{v.vn_version}, unsigned{v.vn_cnt}, v.vn_file,
              v.vn_aux, v.vn_next);
    out.print("%*s", verneed_file_indent, "");
    out.print("[%s]\n", text_at(t.file_names, v.file_index));
    print_vernaux(v, t, out);
}

// The table of the version section in the slot, if there is one: its
// banner and column header, the rows of every record, and the check of the
// record count against sh_info.
template <typename Record>
using print_record_fn = void (*)(const Record&, const version_tables&, output_writer&);

template <typename Record>
void dump_table(elf_context& ctx, int slot, const char* banner,
                const std::vector<column_def>& columns, const std::vector<Record>& records,
                const version_tables& t, print_record_fn<Record> print_record, output_writer& out) {
    const elf_section* section = elf_special_section(ctx, slot);
    if (!section) return;
    out.text(banner);
    print_header(ctx, columns, out);
    for (const Record& record : records) print_record(record, t, out);
    print_count_check(*section, records.size(), out);
}

// The name of a version index; an index no entry defines shows the first
// name, and nothing when there are no names at all.
const char* version_name_of(const version_tables& t, uint16_t index) {
    auto found = t.version_map.find(index);
    return text_at(t.names, found != t.version_map.end() ? found->second : 0);
}

std::string_view versym_symbol_of(const version_tables& t, size_t entry) {
    if (entry >= t.versym_names.size()) return std::string_view();
    // Printed as a C string would be: up to its first zero byte.
    const std::string_view name = t.versym_names[entry];
    return name.substr(0, name.find('\0'));
}

void print_versym(const version_tables& t, size_t entry, output_writer& out) {
    const uint16_t v = t.versyms[entry];
    const char* marker = (v & version_hidden) ? "@" : "@@";
    const std::string_view symbol = versym_symbol_of(t, entry);
    out.print("[% 5d] %04X %.*s%s%s\n", static_cast<int>(static_cast<uint32_t>(entry)), unsigned{v},
              static_cast<int>(symbol.size()), symbol.data(), marker,
              version_name_of(t, static_cast<uint16_t>(v & ~version_hidden)));
}

void dump_versym(elf_context& ctx, const version_tables& t, output_writer& out) {
    if (!elf_special_section(ctx, elf_slot_versym)) return;
    out.text("\n=============== VERSYM ===============\n");
    // 0 and 1 are the local and the global base version.
    for (size_t i = 0; i < t.versyms.size(); ++i)
        if (t.versyms[i] >= 2) print_versym(t, i, out);
}

}  // namespace

void dump_symbol_versions(elf_context& ctx, const version_tables& tables, output_writer& out) {
    dump_table(ctx, elf_slot_verdef, "\n=============== VERDEF ===============\n", verdef_columns,
               tables.verdefs, tables, print_verdef, out);
    dump_table(ctx, elf_slot_verneed, "\n=============== VERNEED ==============\n",
               verneed_columns, tables.verneeds, tables, print_verneed, out);
    dump_versym(ctx, tables, out);
}
