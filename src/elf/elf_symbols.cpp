#include "elf/elf_symbols.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "elf/elf_sections.h"
#include "elf/elf_session.h"
#include "elf/import_stub.h"
#include "runtime/failure.h"

namespace {

constexpr uint64_t section_index_entry_size = 4;
constexpr const char helper_name_prefix[] = "\"_._.";

uint64_t symbol_layout_size(const elf_context& ctx) {
    return ctx.is_64 ? elf64_symbol_size : elf32_symbol_size;
}

void check_static_count(const elf_context& ctx) {
    if (ctx.static_symbol_count > ctx.symbols.size()) raise_internal_error(internal_static_count);
}

bool is_static_record(const elf_context& ctx, uint64_t index) {
    return index < ctx.static_symbol_count;
}

// A record's number within its own table.
uint64_t table_number(const elf_context& ctx, uint64_t index) {
    return is_static_record(ctx, index) ? index : index - ctx.static_symbol_count;
}

// The section header after the table's own in the section table, if any.
const elf_section* following_section(const elf_context& ctx, const elf_section& table) {
    const size_t next = size_t{table.index} + 1;
    return next < ctx.sections.size() ? &ctx.sections[next] : nullptr;
}

// What a batch keeps of each record until the record is taken: the fields
// its section index and name come from. A batch can hold a record for
// every 16 bytes of the image, so this stays far smaller than elf_symbol.
struct pending_symbol {
    uint32_t st_name;
    uint16_t st_shndx;
    uint8_t type;
};

static_assert(sizeof(pending_symbol) <= 8, "a pending record stays small");

pending_symbol pending_of(const elf_symbol& record) {
    return {record.st_name, record.st_shndx, record.type};
}

// How many records can possibly be read from image offset `at` on; it only
// sizes the scratch array, which must not follow a header's count.
uint64_t records_in_image(const elf_context& ctx, uint64_t at, uint64_t wanted) {
    uint64_t size = ctx.image_size;
    if (at >= size) return 0;
    return std::min(wanted, (size - at) / symbol_layout_size(ctx));
}

// The image offset of entry n, of entry_size bytes each, in a section at
// `base`; false when it does not fit in 64 bits.
bool entry_offset(uint64_t base, uint64_t n, uint64_t entry_size, uint64_t& at) {
    if (entry_size != 0 && n > UINT64_MAX / entry_size) return false;
    const uint64_t skip = n * entry_size;
    if (skip > UINT64_MAX - base) return false;
    at = base + skip;
    return true;
}

// One batch: a single seek to record `first`, then the records back to back
// until `remaining` are read or one read fails. Empty when the batch's
// offset cannot be formed or reached.
void read_batch(elf_context& ctx, const elf_section& table, uint64_t first, uint64_t remaining,
                std::vector<pending_symbol>& batch) {
    batch.clear();
    const uint64_t stride = table.sh_entsize;
    if (stride != 0 && remaining > UINT64_MAX / stride) return;
    uint64_t at = 0;
    if (!entry_offset(table.sh_offset, first, stride, at)) return;
    elf_position_guard guard(ctx);
    if (!elf_seek(ctx, at)) return;
    batch.reserve(records_in_image(ctx, at, remaining));
    while (batch.size() < remaining) {
        elf_symbol record{};
        if (!elf_read_symbol(ctx, record)) break;
        batch.push_back(pending_of(record));
    }
}

// Places the record in the symbol list and answers its position there.
uint64_t add_symbol(elf_context& ctx, const elf_listed_symbol& record, int kind) {
    check_static_count(ctx);
    switch (kind) {
    case elf_static_symbols: {
        // Static records stay in front of any dynamic ones.
        auto at = ctx.symbols.begin() + static_cast<std::ptrdiff_t>(ctx.static_symbol_count);
        ctx.symbols.insert(at, record);
        return ctx.static_symbol_count++;
    }
    case elf_dynamic_symbols:
        ctx.symbols.push_back(record);
        return ctx.symbols.size() - 1;
    default:
        raise_internal_error(internal_bad_symbol_kind);
    }
}

// The 32-bit entry for table number n in an SHT_SYMTAB_SHNDX companion, or
// 0 when the companion is missing, too short or unreadable.
uint32_t extended_section_index(elf_context& ctx, int slot, uint64_t n) {
    const elf_section* companion = elf_special_section(ctx, slot);
    if (!companion || companion->sh_offset == 0 || companion->sh_size == 0) return 0;
    // n * 4 < sh_size, put so that it cannot overflow.
    if (n > (companion->sh_size - 1) / section_index_entry_size) return 0;
    uint64_t at = 0;
    if (!entry_offset(companion->sh_offset, n, section_index_entry_size, at)) return 0;
    elf_position_guard guard(ctx);
    uint32_t value = 0;
    if (!elf_seek(ctx, at) || !elf_read_u32(ctx, value)) return 0;
    return value;
}

// The text a record is offered under. A symbol without st_name is named
// after its section when it is a section symbol of an existing section.
// Any other unnamed symbol gets the empty name: GNU ld writes an unnamed
// STT_FILE symbol into the .symtab of every linked object, so such records
// are ordinary input and must not stop the run.
// The answer lives in the context until the next name is asked for.
const std::string& record_name(elf_context& ctx, uint64_t index, const pending_symbol& symbol,
                               uint32_t section_index) {
    if (symbol.st_name != 0) return elf_symbol_name(ctx, index);
    std::string& name = ctx.symbol_name;
    name.clear();
    if (symbol.type == stt_section && section_index != 0 && section_index < ctx.section_count)
        elf_section_name(ctx, name, section_index);
    return name;
}

// Two-character names starting with '$' are ARM and AArch64 mapping
// symbols ($a, $d, $t, $x); ".directive" and "StubCode" are the stub
// producers' own helper symbols. None of them is ever an import.
bool is_dropped_name(std::string_view name) {
    if (name.size() == 2 && name[0] == '$') return true;
    return name == ".directive" || name == "StubCode";
}

void offer_name(const elf_context& ctx, const std::string& name, uint64_t number) {
    elf_session* session = ctx.session;
    if (!session || is_dropped_name(name)) return;
    if (import_stub_step(name.c_str(), session->import_stub, session->imports, *ctx.messages)) return;
    // Quoted helper names are dropped only now: the recogniser may still
    // take one as the imported name of a description.
    if (std::string_view(name).substr(0, sizeof(helper_name_prefix) - 1) == helper_name_prefix)
        return;
    // Members are read from a copy that has no file name to give the DLL,
    // so an ordinary symbol goes without one; the registry only traces it.
    // The name's text ends at its first zero byte, as a C string's does.
    session->imports.add("", std::string_view(name.c_str()), static_cast<uint32_t>(number), true);
}

void take_record(elf_context& ctx, const pending_symbol& record, int kind, uint64_t number) {
    const uint64_t index = add_symbol(ctx, elf_listed_symbol{record.st_name}, kind);
    const uint32_t section_index = elf_resolve_section_index(ctx, index, record.st_shndx);
    // Record 0 of every table is the reserved null symbol.
    if (number == 0) return;
    offer_name(ctx, record_name(ctx, index, record, section_index), number);
}

}  // namespace

uint64_t elf_symbol_entry_count(const elf_context& ctx, const elf_section& table) {
    if (table.sh_type == sht_nobits) return 0;
    // The table's bytes end at the image end or where the next section
    // header's data starts, whichever comes first; sh_size may claim more.
    uint64_t limit = ctx.image_size;
    const elf_section* next = following_section(ctx, table);
    if (next && next->sh_offset >= table.sh_offset && next->sh_offset < limit)
        limit = next->sh_offset;
    if (table.sh_offset >= limit) return 0;
    const uint64_t readable = std::min(table.sh_size, limit - table.sh_offset);
    return table.sh_entsize != 0 ? readable / table.sh_entsize : readable;
}

uint64_t elf_scan_symbols(elf_context& ctx, const elf_section& table, int kind) {
    const uint64_t count = elf_symbol_entry_count(ctx, table);
    uint64_t taken = 0;
    // The count is bounded by the table's readable bytes. Room for all of
    // it at once spares the list the copies of growing step by step; pages
    // that no record reaches are never touched.
    ctx.symbols.reserve(ctx.symbols.size() + count);
    std::vector<pending_symbol> batch;
    while (taken < count) {
        read_batch(ctx, table, taken, count - taken, batch);
        if (batch.empty()) break;
        for (const pending_symbol& record : batch) take_record(ctx, record, kind, taken++);
    }
    return taken;
}

bool elf_read_symbol(elf_context& ctx, elf_symbol& s) {
    elf_record_bytes bytes;
    elf_record r = elf_read_record(ctx, bytes, static_cast<uint32_t>(symbol_layout_size(ctx)));
    s.st_name = elf_u32(r);
    // The classes order the fields differently: ELF64 puts the narrow
    // ones first, for alignment.
    if (ctx.is_64) {
        s.st_info = elf_u8(r);
        s.st_other = elf_u8(r);
        s.st_shndx = elf_u16(r);
        s.st_value = elf_field(r, ctx.addr_width);
        s.st_size = elf_field(r, ctx.word_width);
    } else {
        s.st_value = elf_field(r, ctx.addr_width);
        s.st_size = elf_field(r, ctx.word_width);
        s.st_info = elf_u8(r);
        s.st_other = elf_u8(r);
        s.st_shndx = elf_u16(r);
    }
    s.type = s.st_info & 0x0F;
    return elf_record_complete(ctx, r);
}

uint32_t elf_resolve_section_index(elf_context& ctx, uint64_t index, uint16_t shndx) {
    check_static_count(ctx);
    if (index >= ctx.symbols.size()) raise_internal_error(internal_section_index_record);
    uint32_t resolved = 0;
    if (shndx < shn_loreserve) {
        resolved = shndx;
    } else if (shndx == shn_xindex) {
        // The real index lives in the table's SHT_SYMTAB_SHNDX companion.
        const bool is_static = is_static_record(ctx, index);
        const uint64_t n = table_number(ctx, index);
        resolved = extended_section_index(
            ctx, is_static ? elf_slot_symtab_shndx : elf_slot_dynsym_shndx, n);
        if (resolved == 0)
            ctx.messages->format_warning("Illegal section indirect index for symbol %u",
                                         static_cast<unsigned>(n));
    }
    // SHN_ABS, SHN_COMMON and the other reserved values name no section.
    return resolved;
}

const std::string& elf_symbol_name(elf_context& ctx, uint64_t index) {
    check_static_count(ctx);
    if (index >= ctx.symbols.size()) raise_internal_error(internal_symbol_name_index);
    // Names are not kept: reading one again gives the same text, and a
    // list of millions of records must not carry a string each.
    const int kind = is_static_record(ctx, index) ? elf_symbol_strings : elf_dynamic_strings;
    elf_name_from_table(ctx, ctx.symbol_name, kind, ctx.symbols[index].st_name);
    return ctx.symbol_name;
}
