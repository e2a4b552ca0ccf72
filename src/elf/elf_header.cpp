// Identification and validation of the ELF header: what is read, what is
// repaired, and what is warned about.
#include <cstring>

#include "elf/elf_context.h"
#include "elf/elf_format.h"
#include "elf/elf_sections.h"

namespace {

// For x86 executables and shared objects the machine and type fields are
// trusted over a contradicting EI_CLASS or EI_DATA: they decide the layout
// and the byte order the rest of the image is read with.
struct machine_correction {
    uint16_t machine;
    bool big_endian;
    bool keeps_64;
};

const machine_correction machine_corrections[] = {
    {em_386, false, false},
    {em_486, false, false},
    {em_x86_64, false, true},
};

bool exec_or_dyn(uint16_t type) { return type == et_exec || type == et_dyn; }

void warn(elf_context& ctx, int code, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0) {
    elf_warn(ctx, code, a, b, c);
}

void clear_header(elf_context& ctx) {
    std::memset(ctx.e_ident, 0, sizeof ctx.e_ident);
    ctx.e_type = ctx.e_machine = 0;
    ctx.e_version = 0;
    ctx.e_entry = ctx.e_phoff = ctx.e_shoff = 0;
    ctx.e_flags = 0;
    ctx.e_ehsize = ctx.e_phentsize = ctx.e_phnum = 0;
    ctx.e_shentsize = ctx.e_shnum = ctx.e_shstrndx = 0;
}

bool identify_at_start(elf_context& ctx) {
    if (!elf_seek(ctx, 0) || ctx.image_size < sizeof ctx.e_ident) return false;
    clear_header(ctx);
    if (linput_read_exact(ctx.input, ctx.e_ident, sizeof ctx.e_ident, false) != 0) return false;
    if (std::memcmp(ctx.e_ident, elf_magic, sizeof elf_magic) != 0) return false;
    // The class is not known yet, so only the smaller header is required.
    return ctx.image_size >= elf_header_min_size;
}

// e_type and e_machine, the first fields after e_ident, as an image of the
// given byte order stores them.
struct type_and_machine {
    uint16_t e_type;
    uint16_t e_machine;
};

type_and_machine read_type_and_machine(const elf_record_bytes& bytes, int64_t got,
                                       bool big_endian) {
    elf_record record = elf_record_over(bytes, got, big_endian);
    const uint16_t type = elf_u16(record);
    return {type, elf_u16(record)};
}

// Applies the first row whose machine and type the header holds in the
// row's byte order; an image that claims the other byte order is then read
// in the row's.
void correct_machine(elf_context& ctx, const elf_record_bytes& bytes, int64_t got) {
    for (const machine_correction& row : machine_corrections) {
        const type_and_machine stored = read_type_and_machine(bytes, got, row.big_endian);
        if (stored.e_machine != row.machine || !exec_or_dyn(stored.e_type)) continue;
        if (ctx.big_endian != row.big_endian) {
            warn(ctx, elf_warn_bad_byte_sex, ctx.e_ident[ei_data]);
            ctx.big_endian = row.big_endian;
        }
        if (!row.keeps_64) ctx.is_64 = false;
        return;
    }
}

void set_layout(elf_context& ctx) {
    ctx.header_size = ctx.is_64 ? elf64_header_size : elf32_header_size;
    ctx.phent_size = ctx.is_64 ? elf64_phent_size : elf32_phent_size;
    ctx.shent_size = ctx.is_64 ? elf64_shent_size : elf32_shent_size;
    uint32_t width = ctx.is_64 ? 8 : 4;
    ctx.addr_width = ctx.off_width = ctx.word_width = width;
}

// The header after e_ident, in the layout and byte order now settled.
bool decode_header(elf_context& ctx, const elf_record_bytes& bytes, int64_t got) {
    elf_record r = elf_record_over(bytes, got, ctx.big_endian);
    ctx.e_type = elf_u16(r);
    ctx.e_machine = elf_u16(r);
    ctx.e_version = elf_u32(r);
    ctx.e_entry = elf_field(r, ctx.addr_width);
    ctx.e_phoff = elf_field(r, ctx.off_width);
    ctx.e_shoff = elf_field(r, ctx.off_width);
    ctx.e_flags = elf_u32(r);
    ctx.e_ehsize = elf_u16(r);
    ctx.e_phentsize = elf_u16(r);
    ctx.e_phnum = elf_u16(r);
    ctx.e_shentsize = elf_u16(r);
    ctx.e_shnum = elf_u16(r);
    ctx.e_shstrndx = elf_u16(r);
    return elf_record_complete(ctx, r);
}

// False when the program header entries are smaller than the standard
// ones: such an image is not taken for ELF at all.
bool check_program_headers(elf_context& ctx) {
    if ((ctx.e_phnum == 0) != (ctx.e_phoff == 0)) {
        warn(ctx, elf_warn_bad_pht, ctx.e_phnum, ctx.e_phoff);
        ctx.e_phoff = 0;
        ctx.e_phnum = 0;
    } else if (ctx.e_phoff != 0 && ctx.e_phentsize != ctx.phent_size) {
        warn(ctx, elf_warn_bad_phentsize, ctx.e_phentsize, ctx.phent_size);
        if (ctx.e_phentsize < ctx.phent_size) return false;
        ctx.e_phentsize = static_cast<uint16_t>(ctx.phent_size);
    }
    return true;
}

// With more sections than e_shnum can hold, e_shnum is 0 and the real
// count is the sh_size of section header 0, which is then SHT_NULL.
bool read_extended_count(elf_context& ctx, elf_section& header0) {
    if (ctx.e_shnum != 0 || ctx.e_shoff == 0) return false;
    if (!elf_seek(ctx, ctx.e_shoff) || !elf_read_section_header(ctx, header0)) return false;
    return header0.sh_type == sht_null;
}

void drop_section_table(elf_context& ctx) {
    ctx.section_count = 0;
    ctx.e_shnum = 0;
    ctx.e_shoff = 0;
}

void check_section_table(elf_context& ctx) {
    if ((ctx.section_count == 0) != (ctx.e_shoff == 0)) {
        warn(ctx, elf_warn_bad_sht, ctx.section_count, ctx.e_shoff, ctx.image_size);
        drop_section_table(ctx);
    } else if (ctx.e_shoff != 0 && ctx.e_shentsize != ctx.shent_size) {
        warn(ctx, elf_warn_bad_shentsize, ctx.e_shentsize, ctx.shent_size);
        // A larger entry size is kept as the stride between headers.
        if (ctx.e_shentsize < ctx.shent_size) drop_section_table(ctx);
    }
}

void settle_section_name_index(elf_context& ctx, bool extended, const elf_section& header0) {
    uint32_t index = ctx.e_shstrndx;
    if (index == shn_xindex && extended && header0.sh_link != 0) index = header0.sh_link;
    if (index != 0 && index >= ctx.section_count) {
        warn(ctx, elf_warn_bad_shstrndx, index, ctx.section_count);
        index = 0;
    }
    ctx.section_name_index = index;
}

void settle_sections(elf_context& ctx) {
    elf_section header0 = {};
    bool extended = read_extended_count(ctx, header0);
    ctx.section_count = extended ? static_cast<uint32_t>(header0.sh_size) : ctx.e_shnum;
    check_section_table(ctx);
    if (!elf_section_table_fits(ctx)) {
        warn(ctx, elf_warn_bad_sht, ctx.section_count, ctx.e_shoff, ctx.image_size);
        drop_section_table(ctx);
    } else if (ctx.e_shoff != 0) {
        settle_section_name_index(ctx, extended, header0);
    }
}

// The fields that settle the layout lie where both layouts put them.
bool type_and_machine_arrived(elf_context& ctx, const elf_record_bytes& bytes, int64_t got) {
    elf_record r = elf_record_over(bytes, got, ctx.big_endian);
    elf_u16(r);
    elf_u16(r);
    return elf_record_complete(ctx, r);
}

bool validate_from_ident(elf_context& ctx) {
    if (!elf_seek(ctx, ei_nident)) return false;
    // An invalid EI_DATA reads as little-endian, an invalid EI_CLASS as
    // 32-bit; the warnings above already said so.
    ctx.big_endian = ctx.e_ident[ei_data] == elfdata2msb;
    ctx.is_64 = ctx.e_ident[ei_class] == elfclass64;
    // The header is read at the size EI_CLASS gives it; the machine
    // correction can only make it smaller.
    elf_record_bytes bytes;
    const uint32_t claimed = ctx.is_64 ? elf64_header_size : elf32_header_size;
    const int64_t got = elf_read_bytes(ctx, bytes, claimed - ei_nident);
    if (!type_and_machine_arrived(ctx, bytes, got)) return false;
    correct_machine(ctx, bytes, got);
    set_layout(ctx);
    if (!decode_header(ctx, bytes, got)) return false;
    if (ctx.e_ehsize != ctx.header_size)
        warn(ctx, elf_warn_bad_ehsize, ctx.e_ehsize, ctx.header_size);
    if (!check_program_headers(ctx)) return false;
    settle_sections(ctx);
    if (ctx.e_phoff != 0 && ctx.e_type == et_rel) warn(ctx, elf_warn_rel_with_pht);
    return true;
}

}  // namespace

bool elf_identify(elf_context& ctx) {
    elf_position_guard guard(ctx);
    return identify_at_start(ctx);
}

bool elf_validate_header(elf_context& ctx) {
    uint8_t ei_class_value = ctx.e_ident[ei_class];
    uint8_t ei_data_value = ctx.e_ident[ei_data];
    if (ei_class_value != elfclass32 && ei_class_value != elfclass64)
        warn(ctx, elf_warn_bad_class, ei_class_value);
    if (ei_data_value != elfdata2lsb && ei_data_value != elfdata2msb)
        warn(ctx, elf_warn_bad_byte_sex, ei_data_value);
    elf_position_guard guard(ctx);
    return validate_from_ident(ctx);
}
