#include "driver/elf_member.h"

#include "elf/attributes_section.h"
#include "elf/elf_context.h"
#include "elf/elf_sections.h"
#include "elf/elf_symbols.h"
#include "elf/prelink_trailer.h"
#include "elf/version_tables.h"
#include "elfdump/dump_attributes.h"
#include "elfdump/dump_prelink.h"
#include "elfdump/dump_versions.h"
#include "runtime/reader_sink.h"

namespace {

// Releases the context on every way out, an allocation failure included.
struct context_guard {
    elf_context& ctx;
    ~context_guard() { elf_release(ctx); }
};

void scan_table(elf_context& ctx, int slot, int kind) {
    if (const elf_section* table = elf_special_section(ctx, slot))
        elf_scan_symbols(ctx, *table, kind);
}

// The heading comes before anything the read of the section warns about.
void report_attributes(elf_context& ctx, const elf_attributes_location& where,
                       output_writer& out) {
    if (!elf_attributes_present(where)) return;
    dump_attributes_heading(where.size, out);
    elf_attributes_bytes section;
    if (!elf_read_attributes(ctx, where, section)) return;
    attribute_printer printer(out);
    parse_attribute_section(section.data.data, section.size, section.big_endian, printer);
}

void report_prelink(elf_context& ctx, output_writer& out) {
    uint32_t base = 0;
    if (elf_read_prelink_base(ctx, base)) dump_prelink_marker(base, out);
}

}  // namespace

void elf_process_member(linput* input, elf_session& session) {
    writer_sink messages(session.out);
    elf_context ctx;
    elf_init(ctx, input, messages);
    context_guard guard{ctx};
    ctx.session = &session;
    if (!elf_identify(ctx) || !elf_validate_header(ctx)) return;

    elf_attributes_location attributes;
    if (ctx.e_shoff != 0 && ctx.e_shentsize != 0) {
        // A table that cannot be read ends the member after its warnings.
        if (!elf_load_sections(ctx)) return;
        attributes = elf_find_attributes(ctx);
    }
    // The static table first, so that its records lead the symbol list.
    scan_table(ctx, elf_slot_symtab, elf_static_symbols);
    scan_table(ctx, elf_slot_dynsym, elf_dynamic_symbols);

    version_tables versions;
    collect_version_tables(ctx, versions);
    dump_symbol_versions(ctx, versions, session.out);
    report_attributes(ctx, attributes, session.out);
    report_prelink(ctx, session.out);
}
