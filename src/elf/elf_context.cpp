// The ELF reader context: construction and release, the positioned reads
// and the record reads every ELF reader goes through, and the warning texts.
#include "elf/elf_context.h"

#include <cinttypes>
#include <limits>

#include "elf/elf_session.h"
#include "runtime/failure.h"
#include "runtime/format.h"

namespace {

constexpr uint64_t max_seek = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// The warning formats take 32-bit %d and %u; every argument passed for
// them is a header field of at most 32 bits.
int as_int(uint64_t v) { return static_cast<int>(static_cast<uint32_t>(v)); }
unsigned as_unsigned(uint64_t v) { return static_cast<unsigned>(static_cast<uint32_t>(v)); }

int64_t byte_sex_text(char* buffer, int64_t capacity, uint64_t ei_data) {
    if (ei_data == 1 || ei_data == 2)
        return format_into(buffer, capacity, "Bad ELF byte sex %d for the indicated machine",
                           as_int(ei_data));
    return format_into(buffer, capacity,
                       "Unknown ELF byte sex %d (should be %d for LSB, %d for MSB)",
                       as_int(ei_data), 1, 2);
}

int64_t string_index_text(char* buffer, int64_t capacity, uint64_t index, uint64_t count) {
    int64_t n = format_into(buffer, capacity,
                            "Section header string table index %u is out of bounds",
                            as_unsigned(index));
    if (count == 0) return n;
    // With a null buffer the call only measures, and so does the tail.
    char* tail = buffer ? buffer + n : nullptr;
    int64_t room = buffer ? capacity - n : 0;
    return n + format_into(tail, room, " (max %u)", as_unsigned(count - 1));
}

}  // namespace

void elf_init(elf_context& ctx, linput* input, reader_sink& messages) {
    ctx = elf_context{};
    ctx.input = input;
    // A null input has no size.
    int64_t size = linput_size(input);
    ctx.image_size = size > 0 ? static_cast<uint64_t>(size) : 0;
    ctx.messages = &messages;
}

void elf_release(elf_context& ctx) {
    std::vector<elf_section>().swap(ctx.sections);
    std::vector<elf_listed_symbol>().swap(ctx.symbols);
    ctx.static_symbol_count = 0;
    std::string().swap(ctx.symbol_name);
    for (uint32_t& index : ctx.special) index = 0;
    ctx.section_names = {};
    ctx.symbol_strings = {};
    ctx.dynamic_strings = {};
}

int64_t elf_read_bytes(elf_context& ctx, elf_record_bytes& bytes, uint32_t size) {
    if (size > elf_record_max) return 0;
    return linput_read(ctx.input, bytes, size);
}

elf_record elf_record_over(const elf_record_bytes& bytes, int64_t got, bool big_endian) {
    // A read that failed outright delivered nothing.
    return {make_reader(bytes, got > 0 ? got : 0, big_endian), 0};
}

elf_record elf_read_record(elf_context& ctx, elf_record_bytes& bytes, uint32_t size) {
    return elf_record_over(bytes, elf_read_bytes(ctx, bytes, size), ctx.big_endian);
}

bool elf_record_complete(elf_context& ctx, const elf_record& record) {
    if (record.missing == 0) return true;
    // The read stopped where the input ran out, which is the offset the
    // warning names.
    elf_read_error(ctx, record.missing, -1);
    return false;
}

bool elf_read_u32(elf_context& ctx, uint32_t& out) {
    elf_record_bytes bytes;
    elf_record record = elf_read_record(ctx, bytes, 4);
    out = elf_u32(record);
    return elf_record_complete(ctx, record);
}

bool elf_seek(elf_context& ctx, uint64_t image_offset) {
    // Offsets come from the image; one past 2^63 must not turn into a
    // negative file offset.
    if (!ctx.input || image_offset > max_seek) return false;
    return linput_seek(ctx.input, static_cast<int64_t>(image_offset), seek_set) >= 0;
}

void elf_read_error(elf_context& ctx, uint64_t wanted, int64_t result) {
    int64_t position = linput_seek(ctx.input, 0, seek_cur);
    elf_warn(ctx, elf_warn_read_error, wanted, static_cast<uint64_t>(result),
             static_cast<uint64_t>(position));
}

int64_t elf_warning_text(char* buffer, int64_t capacity, int code, uint64_t a, uint64_t b,
                         uint64_t c) {
    switch (code) {
    case elf_warn_bad_class:
        return format_into(buffer, capacity,
                           "Unknown ELF class %d (should be %d for 32-bit, %d for 64-bit)",
                           as_int(a), 1, 2);
    case elf_warn_bad_ehsize:
        return format_into(buffer, capacity, "The ELF header entry size is invalid (%d, expected %d)",
                           as_int(a), as_int(b));
    case elf_warn_bad_byte_sex:
        return byte_sex_text(buffer, capacity, a);
    case elf_warn_bad_phentsize:
        return format_into(buffer, capacity, "PHT entry size is invalid: %d. Falling back to %d",
                           as_int(a), as_int(b));
    case elf_warn_bad_pht:
        return format_into(buffer, capacity, "The PHT table size or offset is invalid");
    case elf_warn_bad_shentsize:
        return format_into(buffer, capacity, "The SHT entry size is invalid");
    case elf_warn_bad_sht:
        return format_into(buffer, capacity, "SHT table size or offset is invalid");
    case elf_warn_bad_shstrndx:
        return string_index_text(buffer, capacity, a, b);
    case elf_warn_rel_with_pht:
        return format_into(buffer, capacity, "ELF file with PHT cannot be ET_REL");
    case elf_warn_read_error:
        return format_into(buffer, capacity, "Bad file structure or read error (offset %" PRIu64 ")",
                           c);
    default:
        // No reader raises another code; one arriving here is a fault of
        // the program, not of the input.
        raise_internal_error(internal_unknown_elf_warning);
    }
}

namespace {

// Only the first read error of a session is printed: one damaged member
// tends to produce a cascade of them, and later members would only repeat
// it. A context without a session keeps no such memory and reports each.
bool first_read_error(elf_context& ctx) {
    if (!ctx.session) return true;
    bool& reported = ctx.session->read_error_reported;
    if (reported) return false;
    reported = true;
    return true;
}

}  // namespace

void elf_warn(elf_context& ctx, int code, uint64_t a, uint64_t b, uint64_t c) {
    char text[1024];
    elf_warning_text(text, sizeof text, code, a, b, c);
    if (code == elf_warn_read_error && !first_read_error(ctx)) return;
    ctx.messages->warning(text);
}
