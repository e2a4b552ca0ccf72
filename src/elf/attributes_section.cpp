#include "elf/attributes_section.h"

#include <cinttypes>

#include "elf/elf_format.h"
#include "runtime/input_file.h"

namespace {

// SHT_ARM_ATTRIBUTES shares its number with processor-specific types of
// other machines, and Solaris gives SHT_GNU_ATTRIBUTES's number a meaning
// of its own.
bool is_attributes_section(const elf_context& ctx, const elf_section& section) {
    if (section.sh_type == sht_arm_attributes) return ctx.e_machine == em_arm;
    if (section.sh_type == sht_gnu_attributes) return ctx.e_ident[ei_osabi] != elfosabi_solaris;
    return false;
}

// The bytes of the section that lie inside the image: false after a
// warning when none do, with a warning when they are fewer than its size.
bool clip_to_image(const elf_context& ctx, const elf_attributes_location& where, uint32_t& size) {
    size = where.size;
    const uint64_t image_size = ctx.image_size;
    if (uint64_t{where.offset} + where.size <= image_size) return true;
    if (image_size <= where.offset) {
        ctx.messages->format_warning("attribute section is past file end (%" PRIu32 ")",
                                     where.offset);
        return false;
    }
    size = static_cast<uint32_t>(image_size - where.offset);
    ctx.messages->format_warning(
        "attribute section runs past file end; truncating to %" PRIu32 " bytes.", size);
    return true;
}

bool read_section(elf_context& ctx, uint32_t offset, elf_attributes_bytes& out) {
    array_resize(out.data, out.size);
    elf_position_guard guard(ctx);
    if (!elf_seek(ctx, offset)) {
        ctx.messages->warning("Truncated file.");
        return false;
    }
    if (linput_read(ctx.input, out.data.data, out.size) != static_cast<int64_t>(out.size)) {
        ctx.messages->warning("File error when trying to read attributes section");
        return false;
    }
    return true;
}

}  // namespace

elf_attributes_location elf_find_attributes(const elf_context& ctx) {
    for (const elf_section& section : ctx.sections)
        if (is_attributes_section(ctx, section))
            return {static_cast<uint32_t>(section.sh_offset), static_cast<uint32_t>(section.sh_size)};
    return {};
}

bool elf_read_attributes(elf_context& ctx, const elf_attributes_location& where,
                         elf_attributes_bytes& out) {
    out.size = 0;
    out.big_endian = ctx.e_ident[ei_data] == elfdata2msb;
    uint32_t size = 0;
    if (!elf_attributes_present(where) || !clip_to_image(ctx, where, size)) return false;
    out.size = size;
    return read_section(ctx, where.offset, out);
}
