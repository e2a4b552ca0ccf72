#include "driver/elf_member.h"

#include "elf/elf_context.h"
#include "elf/elf_format.h"
#include "elf/elf_sections.h"
#include "elf/elf_symbols.h"
#include "elfdump/dump_attributes.h"
#include "elfdump/dump_prelink.h"
#include "elfdump/dump_versions.h"

namespace {

// Releases the context on every way out, an allocation failure included.
struct context_guard {
    elf_context& ctx;
    ~context_guard() { elf_release(ctx); }
};

struct attributes_location {
    uint32_t offset = 0;
    uint32_t size = 0;
};

bool is_attributes_section(const elf_context& ctx, const elf_section& section) {
    if (section.sh_type == sht_arm_attributes) return ctx.e_machine == em_arm;
    if (section.sh_type == sht_gnu_attributes) return ctx.e_ident[ei_osabi] != elfosabi_solaris;
    return false;
}

// The first build-attributes section in section order.
attributes_location find_attributes(const elf_context& ctx) {
    for (const elf_section& section : ctx.sections)
        if (is_attributes_section(ctx, section))
            return {static_cast<uint32_t>(section.sh_offset), static_cast<uint32_t>(section.sh_size)};
    return {};
}

void scan_table(elf_context& ctx, int slot, int kind) {
    if (const elf_section* table = elf_special_section(ctx, slot))
        elf_scan_symbols(ctx, *table, kind);
}

}  // namespace

void elf_process_member(linput* input, elf_session& session) {
    elf_context ctx;
    elf_init(ctx, input, 0);
    context_guard guard{ctx};
    ctx.session = &session;
    ctx.sink = writer_sink(session.out);
    ctx.warning = report_elf_warning;
    if (!elf_identify(ctx) || !elf_validate_header(ctx)) return;

    attributes_location attributes;
    if (ctx.e_shoff != 0 && ctx.e_shentsize != 0) {
        // A table that cannot be read ends the member after its warnings.
        if (!elf_load_sections(ctx)) return;
        attributes = find_attributes(ctx);
    }
    // The static table first, so that its records lead the symbol list.
    scan_table(ctx, elf_slot_symtab, elf_static_symbols);
    scan_table(ctx, elf_slot_dynsym, elf_dynamic_symbols);

    version_tables versions;
    collect_version_tables(ctx, versions);
    dump_symbol_versions(ctx, versions, session.out);
    dump_attributes_section(ctx, attributes.offset, attributes.size, session.out);
    dump_prelink_marker(ctx, session.out);
}
