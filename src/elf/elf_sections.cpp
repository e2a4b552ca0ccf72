// The section header table of an ELF image: loading it, finding the
// symbol tables and their companions, and placing the three string tables.
#include "elf/elf_sections.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "runtime/buffers.h"
#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/format.h"

namespace {

constexpr int64_t string_chunk_size = 100;

struct section_type_row {
    uint32_t type;
    const char* name;
};

const section_type_row section_type_rows[] = {
    {sht_null, "NULL"},
    {sht_progbits, "PROGBITS"},
    {sht_symtab, "SYMTAB"},
    {sht_strtab, "STRTAB"},
    {sht_rela, "RELA"},
    {sht_hash, "HASH"},
    {sht_dynamic, "DYNAMIC"},
    {sht_note, "NOTE"},
    {sht_nobits, "NOBITS"},
    {sht_rel, "REL"},
    {sht_shlib, "SHLIB"},
    {sht_dynsym, "DYNSYM"},
    {sht_init_array, "INIT_ARRAY"},
    {sht_fini_array, "FINI_ARRAY"},
    {sht_preinit_array, "PREINIT_ARRAY"},
    {sht_group, "GROUP"},
    {sht_symtab_shndx, "SYMTAB_SHNDX"},
    {sht_gnu_attributes, "GNU_ATTRIBUTES"},
    {sht_gnu_verdef, "GNU_verdef"},
    {sht_gnu_verneed, "GNU_verneed"},
    {sht_gnu_versym, "GNU_versym"},
    {sht_arm_attributes, "ARM_ATTRIBUTES"},
};

// Sections whose contents are records, not text, and so can never hold
// names.
bool never_a_string_table(uint32_t type) {
    return type == sht_null || type == sht_symtab || type == sht_rela || type == sht_dynamic ||
           type == sht_rel || type == sht_dynsym;
}

void set_bad_offset(std::string& text, uint64_t offset) {
    char buffer[32];
    format_into(buffer, sizeof buffer, "bad offset %08x", static_cast<unsigned>(offset & 0xFFFFFFFF));
    text = buffer;
}

// The slot a kind of string table fills; null for any other kind.
elf_string_slot* string_slot(elf_context& ctx, int kind) {
    if (kind == elf_symbol_strings) return &ctx.symbol_strings;
    if (kind == elf_dynamic_strings) return &ctx.dynamic_strings;
    return nullptr;
}

// Whose names a kind of string table holds, as the messages say it.
const char* string_table_users(int kind) {
    return kind == elf_dynamic_strings ? "dynamic linking symbols" : "symbols";
}

// Reads 100-byte chunks at the current position until a zero byte, the
// end of the input or the name limit. A chunk can stop short at the end of
// the input; only a failing read makes the name truncated. The limit keeps
// a table without a zero byte, into which any number of symbols may point,
// from making every name run on to the end of the member.
bool read_string_chunks(elf_context& ctx, std::string& text) {
    text.clear();
    char chunk[string_chunk_size];
    for (;;) {
        int64_t n = linput_read(ctx.input, chunk, string_chunk_size);
        bool failed = n < 0;
        if (n > 0) {
            const void* zero = std::memchr(chunk, 0, static_cast<size_t>(n));
            int64_t length = zero ? static_cast<const char*>(zero) - chunk : n;
            const size_t room = max_name_length - text.size();
            text.append(chunk, std::min(static_cast<size_t>(length), room));
            if (zero || text.size() == max_name_length) return true;
        }
        if (n == string_chunk_size) continue;
        failed = failed || last_error_code() == error_system;
        if (!failed) return true;
        text += "{truncated name}";
        return false;
    }
}

// Validation already holds the table inside the image; the check is
// repeated because the table is allocated from these header numbers.
bool section_table_readable(const elf_context& ctx) {
    if (ctx.shent_size == 0 || ctx.e_shentsize < ctx.shent_size) return false;
    return elf_section_table_fits(ctx);
}

bool read_section_table(elf_context& ctx) {
    if (!section_table_readable(ctx) || !elf_seek(ctx, ctx.e_shoff)) return false;
    ctx.sections.assign(ctx.section_count, elf_section{});
    // Headers at the standard size follow each other; a larger entry size
    // is a stride, so each header is sought.
    bool packed = ctx.e_shentsize == ctx.shent_size;
    for (uint32_t j = 0; j < ctx.section_count; ++j) {
        uint64_t at = ctx.e_shoff + uint64_t{j} * ctx.e_shentsize;
        if (j > 0 && !packed && !elf_seek(ctx, at)) return false;
        ctx.sections[j].index = j;
        if (!elf_read_section_header(ctx, ctx.sections[j])) return false;
    }
    return true;
}

bool names_a_section(const elf_context& ctx, uint32_t index) {
    // The table is exactly section-count records long once loaded.
    return index < ctx.sections.size();
}

// A symbol table's sh_link names the string table of its kind.
void link_strings(elf_context& ctx, const elf_section& table, int kind) {
    if (names_a_section(ctx, table.sh_link))
        elf_set_string_table(ctx, kind, ctx.sections[table.sh_link], true);
    else
        ctx.messages->format_line("Illegal link section %d of the string table for %s\n",
                                  static_cast<int>(table.sh_link), string_table_users(kind));
}

void link_dynamic_section(elf_context& ctx, const elf_section& dynamic) {
    if (!names_a_section(ctx, dynamic.sh_link)) {
        ctx.messages->format_line(
            "Illegal link section %d of the dynamic linking information section\n",
            static_cast<int>(dynamic.sh_link));
        return;
    }
    elf_section& linked = ctx.sections[dynamic.sh_link];
    // A dynamic section linked to the dynamic symbols rather than to their
    // strings: the symbols' own link is cleared so it is not taken twice.
    if (linked.sh_type == sht_dynsym)
        linked.sh_link = 0;
    else
        elf_set_string_table(ctx, elf_dynamic_strings, linked, true);
}

void link_pass(elf_context& ctx) {
    for (uint32_t i = 1; i < ctx.sections.size(); ++i) {
        const elf_section& s = ctx.sections[i];
        if (s.sh_size == 0) continue;
        if (s.sh_type == sht_symtab) {
            ctx.special[elf_slot_symtab] = i;
            link_strings(ctx, s, elf_symbol_strings);
        } else if (s.sh_type == sht_dynsym) {
            ctx.special[elf_slot_dynsym] = i;
            link_strings(ctx, s, elf_dynamic_strings);
        } else if (s.sh_type == sht_dynamic) {
            link_dynamic_section(ctx, s);
        }
    }
}

void take_named_string_table(elf_context& ctx, const elf_section& s) {
    std::string name;
    elf_table_string(ctx, name, ctx.section_names, s.sh_name);
    if (name == ".strtab")
        elf_set_string_table(ctx, elf_symbol_strings, s, false);
    else if (name == ".dynstr")
        elf_set_string_table(ctx, elf_dynamic_strings, s, false);
}

void take_index_section(elf_context& ctx, const elf_section& s, uint32_t k) {
    if (s.sh_link == 0) return;
    if (s.sh_link == ctx.special[elf_slot_symtab]) ctx.special[elf_slot_symtab_shndx] = k;
    if (s.sh_link == ctx.special[elf_slot_dynsym]) ctx.special[elf_slot_dynsym_shndx] = k;
}

// Only string tables need their names here; the other sections are known
// by type, so their names are not read.
void name_pass(elf_context& ctx) {
    for (uint32_t k = 1; k < ctx.sections.size(); ++k) {
        const elf_section& s = ctx.sections[k];
        if (s.sh_size == 0) continue;
        switch (s.sh_type) {
        case sht_strtab: take_named_string_table(ctx, s); break;
        case sht_symtab_shndx: take_index_section(ctx, s, k); break;
        case sht_gnu_verdef: ctx.special[elf_slot_verdef] = k; break;
        case sht_gnu_verneed: ctx.special[elf_slot_verneed] = k; break;
        case sht_gnu_versym: ctx.special[elf_slot_versym] = k; break;
        default: break;
        }
    }
}

bool load_sections_here(elf_context& ctx) {
    if (!read_section_table(ctx)) return false;
    link_pass(ctx);
    if (ctx.section_name_index != 0 && names_a_section(ctx, ctx.section_name_index)) {
        const elf_section& names = ctx.sections[ctx.section_name_index];
        ctx.section_names = {names.sh_offset, names.sh_size};
    }
    name_pass(ctx);
    return true;
}

}  // namespace

bool elf_read_section_header(elf_context& ctx, elf_section& s) {
    elf_record_bytes bytes;
    elf_record r = elf_read_record(ctx, bytes, ctx.shent_size);
    s.sh_name = elf_u32(r);
    s.sh_type = elf_u32(r);
    s.sh_flags = elf_field(r, ctx.word_width);
    s.sh_addr = elf_field(r, ctx.addr_width);
    s.sh_offset = elf_field(r, ctx.off_width);
    s.sh_size = elf_field(r, ctx.word_width);
    s.sh_link = elf_u32(r);
    s.sh_info = elf_u32(r);
    s.sh_addralign = elf_field(r, ctx.word_width);
    s.sh_entsize = elf_field(r, ctx.word_width);
    return elf_record_complete(ctx, r);
}

bool elf_section_table_fits(const elf_context& ctx) {
    // Cannot overflow: a 32-bit count times a 16-bit entry size.
    uint64_t table_size = uint64_t{ctx.section_count} * ctx.e_shentsize;
    uint64_t image_size = ctx.image_size;
    return ctx.e_shoff <= image_size && table_size <= image_size - ctx.e_shoff;
}

bool elf_load_sections(elf_context& ctx) {
    if (ctx.e_shoff == 0) return false;
    elf_position_guard guard(ctx);
    return load_sections_here(ctx);
}

void elf_set_string_table(elf_context& ctx, int kind, const elf_section& candidate,
                          bool from_link) {
    elf_string_slot* slot = string_slot(ctx, kind);
    if (!slot) return;
    if (never_a_string_table(candidate.sh_type)) {
        ctx.messages->format_line("Illegal type %s of the string table section\n",
                                  elf_section_type_name(candidate.sh_type));
        return;
    }
    if (candidate.sh_offset == 0) {
        ctx.messages->line("Illegal offset of the string table section\n");
        return;
    }
    if (elf_slot_set(*slot)) {
        if (slot->offset == candidate.sh_offset) return;
        // A link names its table on purpose and wins; a table found only by
        // its name gives way to the one already known.
        uint64_t used = from_link ? candidate.sh_offset : slot->offset;
        ctx.messages->format_warning(
            "More than one string table for %s, using one at offset %08" PRIX64,
            string_table_users(kind), used);
        if (!from_link) return;
    }
    *slot = {candidate.sh_offset, candidate.sh_size};
}

const char* elf_section_type_name(uint32_t type) {
    for (const section_type_row& row : section_type_rows)
        if (row.type == type) return row.name;
    return "UNKNOWN";
}

const elf_section* elf_special_section(elf_context& ctx, int slot) {
    if (slot < 1 || slot > elf_slot_count) raise_internal_error(internal_bad_special_slot);
    uint32_t index = ctx.special[slot];
    if (index == 0) return nullptr;
    if (ctx.sections.empty()) raise_internal_error(internal_sections_not_loaded);
    return names_a_section(ctx, index) ? &ctx.sections[index] : nullptr;
}

bool elf_read_string(elf_context& ctx, std::string& text, uint64_t image_offset) {
    elf_position_guard guard(ctx);
    if (elf_seek(ctx, image_offset)) return read_string_chunks(ctx, text);
    set_bad_offset(text, image_offset);
    return false;
}

void elf_table_string(elf_context& ctx, std::string& text, const elf_string_slot& table,
                      uint64_t name_offset) {
    if (!elf_slot_set(table)) {
        text = "{no string table}";
        return;
    }
    uint64_t at = table.offset + name_offset;
    bool wrapped = at < table.offset;
    if (name_offset >= table.size || wrapped)
        set_bad_offset(text, at);
    else
        elf_read_string(ctx, text, at);
}

void elf_name_from_table(elf_context& ctx, std::string& text, int kind, uint32_t name_offset) {
    const elf_string_slot* table = string_slot(ctx, kind);
    elf_table_string(ctx, text, table ? *table : elf_string_slot{}, name_offset);
}

void elf_section_name(elf_context& ctx, std::string& text, uint32_t section_index) {
    if (section_index >= ctx.section_count) return;
    if (ctx.sections.empty()) raise_internal_error(internal_sections_not_loaded);
    if (!names_a_section(ctx, section_index) || !elf_slot_set(ctx.section_names)) return;
    elf_table_string(ctx, text, ctx.section_names, ctx.sections[section_index].sh_name);
}
