#include "archive/archive.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_set>

#include "runtime/buffers.h"
#include "runtime/byte_words.h"
#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/format.h"

namespace {

// ' ', or '\t' '\n' '\v' '\f' '\r', which follow each other.
bool is_ascii_space(unsigned char c) {
    return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t';
}

enum class on_overflow { wrap, saturate };

// Decimal number of a fixed-width ASCII field: leading blanks skipped, an
// optional sign, digits up to the first non-digit or the end of the field.
// Wraps rather than overflows, so hostile fields give some value, never UB;
// or, where a wrapped value could land back inside the file, stays at the
// largest (or smallest) value instead.
int64_t parse_decimal_field(const char* field, size_t width, unsigned base = 10,
                            on_overflow overflow = on_overflow::wrap) {
    size_t i = 0;
    while (i < width && is_ascii_space(static_cast<unsigned char>(field[i]))) ++i;
    bool negative = false;
    if (i < width && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    uint64_t value = 0;
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
    // value * base + digit > limit, found without a division per digit,
    // and looked for only past the 18 digits that always fit (bases up to
    // ten).
    const uint64_t cutoff = limit / base;
    const unsigned cutoff_digit = static_cast<unsigned>(limit % base);
    const size_t always_fit = i + 18;
    bool saturated = false;
    for (; i < width; ++i) {
        unsigned digit = static_cast<unsigned char>(field[i]) - '0';
        if (digit >= base) break;
        if (i >= always_fit && (value > cutoff || (value == cutoff && digit > cutoff_digit)))
            saturated = true;
        value = value * base + digit;
    }
    if (saturated && overflow == on_overflow::saturate) return negative ? INT64_MIN : INT64_MAX;
    return static_cast<int64_t>(negative ? 0 - value : value);
}

// A member's size field: its ten bytes hold no value that could overflow,
// and a size written as plain digits, as every tool writes it, needs none
// of the general field's cases.
int64_t parse_size_field(const char* field) {
    const size_t width = 10;
    if (static_cast<unsigned>(field[0] - '0') > 9) return parse_decimal_field(field, width);
    int64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        const unsigned digit = static_cast<unsigned char>(field[i]) - '0';
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    return value;
}

// AIX member offsets: 20 digits may not fit 64 bits, and a wrapped offset
// could name 0 (the end of the chain) or a header already listed.
int64_t parse_aix_offset(const char* field, size_t width) {
    return parse_decimal_field(field, width, 10, on_overflow::saturate);
}

// A 32-bit number in a name saturates: a long-name offset or BSD name
// length too large for 32 bits must stay too large, not wrap back into the
// table or the archive (/4294967296 is no reference to offset 0).
int32_t parse_int32(const char* text, size_t width) {
    int64_t value = parse_decimal_field(text, width);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The archive's bytes from one offset on, read in large blocks: the walk
// takes its headers from here and hands the members that lie wholly inside
// to the visitor in place, so a library of many small members costs a read
// call per block instead of a read and a copy per member. An Input file in
// memory is its own window.
class archive_window {
public:
    archive_window(linput* input, int64_t capacity, int64_t archive_size);
    bool holds(int64_t offset, int64_t n) const {
        return offset >= start_ && n >= 0 && n <= start_ + length_ - offset;
    }
    const uint8_t* at(int64_t offset) const { return bytes_ + (offset - start_); }
    int64_t capacity() const { return capacity_; }
    // Moves the window to begin at offset, keeping what it holds from there
    // on and reading the rest.
    void refill_from(int64_t offset);

private:
    linput* input_;
    std::unique_ptr<uint8_t[]> owned_;
    const uint8_t* bytes_ = nullptr;
    int64_t capacity_ = 0;
    int64_t start_ = 0;
    int64_t length_ = 0;
};

archive_window::archive_window(linput* input, int64_t capacity, int64_t archive_size)
    : input_(input) {
    if (input->kind == linput_memory) {
        bytes_ = input->buffer;
        capacity_ = length_ = input->buffer_length;
        return;
    }
    int64_t position = linput_seek(input, 0, seek_cur);
    capacity = std::min(capacity, std::max(archive_size - position, member_header_size));
    // Without a window every header and member is read as a lone one.
    owned_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max<int64_t>(capacity, 0))]);
    if (owned_) capacity_ = capacity;
    bytes_ = owned_.get();
}

void archive_window::refill_from(int64_t offset) {
    if (!owned_ || capacity_ == 0) return;
    int64_t keep = holds(offset, 0) ? start_ + length_ - offset : 0;
    if (keep > 0) std::memmove(owned_.get(), at(offset), static_cast<size_t>(keep));
    start_ = offset;
    length_ = keep;
    if (keep == capacity_ || linput_seek(input_, offset + keep, seek_set) < 0) return;
    // A block cut short by the end of the file is no failure; the header
    // or member that needed the missing bytes is read alone and fails as
    // it always did, with its own error.
    const int32_t code_before = last_error_code();
    int64_t got = linput_read(input_, owned_.get() + keep, capacity_ - keep);
    set_last_error_code(code_before);
    if (got > 0) length_ += got;
}

enum class header_status { read, end, cut };
enum class bsd_name { member, symbol_table, unreadable };

// The walk's state across members: the window, whether the long-name
// table has been passed, and where the archive ends.
struct member_walk {
    linput* input;
    member_visitor& visitor;
    int64_t archive_size;
    archive_window window;
    bool long_name_table_passed = false;
    uint8_t lone_header[member_header_size];

    member_walk(linput* in, member_visitor& v, int64_t window_size)
        : input(in), visitor(v), archive_size(linput_size(in)),
          window(in, window_size, archive_size) {}
    int64_t bytes_left(int64_t position) const { return archive_size - position; }
    header_status header_at(int64_t offset, const uint8_t*& header);
    const uint8_t* member_bytes(int64_t header_offset, int64_t size);
    int64_t visit(int64_t data_offset, const uint8_t* header, int64_t size,
                  const uint8_t* bytes);
    int64_t pass_long_name_table(int64_t data_offset, int64_t size);
    bsd_name classify_bsd_name(int64_t data_offset, int64_t name_size);
    int64_t visit_bsd_member(int64_t data_offset, const uint8_t* header, int64_t size,
                             const char* name, const uint8_t* bytes);
    int64_t step(int64_t data_offset, const uint8_t* header, int64_t size,
                 const uint8_t* bytes);
};

// Where the window cannot hold a whole header (at the end of the archive)
// it is read alone, so that a header cut short ends the walk as it always
// did.
header_status member_walk::header_at(int64_t offset, const uint8_t*& header) {
    if (!window.holds(offset, member_header_size)) window.refill_from(offset);
    if (window.holds(offset, member_header_size)) {
        header = window.at(offset);
        return header_status::read;
    }
    linput_seek(input, offset, seek_set);
    int64_t got = linput_read(input, lone_header, member_header_size);
    header = lone_header;
    if (got == member_header_size) return header_status::read;
    return got == 0 ? header_status::end : header_status::cut;
}

// The member's bytes in the window, which moves to its header when the
// member would not fit where it is; null for a member larger than the
// window or than what the archive still holds, which the visitor reads.
const uint8_t* member_walk::member_bytes(int64_t header_offset, int64_t size) {
    const int64_t data_offset = header_offset + member_header_size;
    if (size <= 0 || size > bytes_left(data_offset)) return nullptr;
    if (!window.holds(data_offset, size) && size <= window.capacity() - member_header_size)
        window.refill_from(header_offset);
    return window.holds(data_offset, size) ? window.at(data_offset) : nullptr;
}

int64_t member_walk::visit(int64_t data_offset, const uint8_t* header, int64_t size,
                           const uint8_t* bytes) {
    if (!bytes) linput_seek(input, data_offset, seek_set);
    return visitor.visit(data_offset, header, size, bytes);
}

// No member's name is looked at, so the table is only stepped over; a
// table that cannot be there still ends the walk. An empty one does not
// count: the next "//" is taken as the table.
int64_t member_walk::pass_long_name_table(int64_t data_offset, int64_t size) {
    if (size == 0) return archive_ok;
    if (size < 0) return archive_no_memory;
    // A table larger than the archive could never be read whole.
    if (size > bytes_left(data_offset)) return archive_read_error;
    long_name_table_passed = true;
    return archive_ok;
}

// Whether the BSD name of name_size bytes at data_offset, all inside the
// archive, is "__.SYMDEF" or "__.SYMDEF SORTED", the BSD symbol tables.
// Only the bytes that tell are read.
bsd_name member_walk::classify_bsd_name(int64_t data_offset, int64_t name_size) {
    static const char symdef[] = "__.SYMDEF";
    char start[sizeof symdef - 1];
    const int64_t n = std::min<int64_t>(name_size, sizeof start);
    if (window.holds(data_offset, n)) {
        std::memcpy(start, window.at(data_offset), static_cast<size_t>(n));
    } else {
        linput_seek(input, data_offset, seek_set);
        if (linput_read(input, start, n) != n) return bsd_name::unreadable;
    }
    const bool symbol_table = n == sizeof start && std::memcmp(start, symdef, sizeof start) == 0;
    return symbol_table ? bsd_name::symbol_table : bsd_name::member;
}

// name is "#1/" and the length of the member's name, which comes first in
// its data.
int64_t member_walk::visit_bsd_member(int64_t data_offset, const uint8_t* header, int64_t size,
                                      const char* name, const uint8_t* bytes) {
    int32_t n = parse_int32(name + 3, std::strlen(name + 3));
    if (n < 0) return archive_no_memory;
    if (n > bytes_left(data_offset)) return archive_read_error;
    const bsd_name kind = classify_bsd_name(data_offset, n);
    if (kind == bsd_name::unreadable) return archive_read_error;
    if (kind == bsd_name::symbol_table) return archive_ok;
    const uint8_t* rest = bytes && n <= size ? bytes + n : nullptr;
    return visit(data_offset + n, header, size - n, rest);
}

// Whether a header's name is an ordinary one by its first two bytes alone:
// one that cannot trim to "" or "/" and names no BSD member. A first byte
// other than '/', '#', a blank, '\n' or NUL leaves a name that keeps it;
// "/" and a digit begins a long-name reference.
bool plainly_ordinary_name(const uint8_t* header) {
    const uint8_t first = header[0];
    if (first == '/') return static_cast<unsigned>(header[1] - '0') <= 9;
    return first != '#' && first != '\n' && first != 0 && !is_ascii_space(first);
}

// The high bit of each '\n' or NUL of a word, exact for the lowest: where
// a name ends.
uint64_t name_end_bytes(uint64_t word) { return zero_bytes(word) | bytes_equal(word, '\n'); }

// Once the spaces that pad a name are gone, trailing blanks go, then one
// '/': "foo.o/" and "foo.o   " both name foo.o.
int64_t trimmed_after_padding(const char* name, int64_t n) {
    while (n > 0 && is_ascii_space(static_cast<unsigned char>(name[n - 1])))
        --n;
    if (n > 0 && name[n - 1] == '/') --n;
    return n;
}


// Where the name in a header's sixteen bytes, low and high, ends: at the
// first '\n' or NUL, else at 16.
int64_t header_name_end(uint64_t low, uint64_t high) {
    if (uint64_t found = name_end_bytes(low)) return lowest_byte_index(found);
    if (uint64_t found = name_end_bytes(high)) return 8 + lowest_byte_index(found);
    return 16;
}

// The first n bytes of the name without the spaces that pad it, found from
// the last byte that is not one rather than a byte at a time.
int64_t without_padding(uint64_t low, uint64_t high, int64_t n) {
    const uint64_t kept_high = n > 8 ? ~bytes_equal_exact(high, ' ') & first_byte_highs(n - 8) : 0;
    if (kept_high) return 9 + highest_byte_index(kept_high);
    const uint64_t kept_low = ~bytes_equal_exact(low, ' ') & first_byte_highs(n);
    return kept_low ? 1 + highest_byte_index(kept_low) : 0;
}

// A header's name, without its padding and trimmed, from two words: it is
// taken for every header that plainly_ordinary_name cannot settle, so it
// stays free of byte loops for the names padded with spaces.
void take_header_name(const uint8_t* header, char* name) {
    std::memcpy(name, header, 16);
    const uint64_t low = little_word(name), high = little_word(name + 8);
    const int64_t padded = without_padding(low, high, header_name_end(low, high));
    name[trimmed_after_padding(name, padded)] = 0;
}

// Trimmed names tell the special members apart: the GNU long-name table
// "//" trims to "/", and the GNU and COFF symbol tables "/" (and the empty
// name) to "". A "//" after the table is a member like any other.
int64_t member_walk::step(int64_t data_offset, const uint8_t* header, int64_t size,
                          const uint8_t* bytes) {
    if (plainly_ordinary_name(header)) return visit(data_offset, header, size, bytes);
    char name[17];
    take_header_name(header, name);
    if (!long_name_table_passed && name[0] == '/' && name[1] == 0)
        return pass_long_name_table(data_offset, size);
    if (name[0] == '#' && name[1] == '1' && name[2] == '/')
        return visit_bsd_member(data_offset, header, size, name, bytes);
    if (name[0] == 0) return archive_ok;
    return visit(data_offset, header, size, bytes);
}

}  // namespace

void archive_fail_read(const archive_context& ctx) {
    fatal_error(fatal::read_failed, ctx.name, error_text(-1));
}

void archive_fail_past_end(const archive_context& ctx) {
    set_last_error_code(error_end_of_file);
    archive_fail_read(ctx);
}

void archive_read_or_fail(const archive_context& ctx, void* buffer, int64_t n) {
    if (linput_read(ctx.input, buffer, n) != n) archive_fail_read(ctx);
}

int64_t walk_members(linput* input, member_visitor& visitor, int64_t window_size) {
    member_walk walk(input, visitor, window_size);
    int64_t header_offset = linput_seek(input, 0, seek_cur);
    for (;;) {
        if (header_offset & 1) ++header_offset;
        const uint8_t* header = nullptr;
        header_status got = walk.header_at(header_offset, header);
        if (got == header_status::end) return archive_ok;
        if (got == header_status::cut) return archive_read_error;
        if (header[58] != '`' || header[59] != '\n') return archive_bad_header;

        int64_t size = parse_size_field(reinterpret_cast<const char*>(header) + 48);
        int64_t data_offset = header_offset + member_header_size;
        const uint8_t* bytes = walk.member_bytes(header_offset, size);
        // Bringing the member into the window may have moved its header.
        if (header != walk.lone_header) header = walk.window.at(header_offset);

        int64_t status = walk.step(data_offset, header, size, bytes);
        if (status != archive_ok) return status;
        // A negative size would move the walk back onto a header already
        // read; the walk must always move forward to end.
        if (data_offset + size <= header_offset) return archive_bad_header;
        header_offset = data_offset + size;
    }
}

namespace {

struct aix_format {
    int64_t file_header_size;
    size_t first_member_field;  // offset of the first member offset
    size_t offset_width;        // width of file-header offsets and size/next/prev
    int64_t member_header_size;
};

constexpr aix_format aix_small{68, 8 + 2 * 12, 12, 88};
constexpr aix_format aix_big{128, 8 + 3 * 20, 20, 112};

struct aix_member_header {
    int64_t size, next, date, owner, group, mode, name_length;
};

aix_member_header parse_aix_member_header(const char* h, const aix_format& format) {
    size_t w = format.offset_width;
    size_t date_at = 3 * w;
    aix_member_header m;
    m.size = parse_decimal_field(h, w);
    m.next = parse_aix_offset(h + w, w);
    m.date = parse_decimal_field(h + date_at, 12);
    m.owner = parse_decimal_field(h + date_at + 12, 12);
    m.group = parse_decimal_field(h + date_at + 24, 12);
    m.mode = parse_decimal_field(h + date_at + 36, 12, 8);
    m.name_length = parse_decimal_field(h + date_at + 48, 4);
    return m;
}

// The archive offsets at which a member header was read, so that a chain
// that loops back is noticed at the first repeat whatever its length. It
// grows with the members listed, not with the file: a sparse file can claim
// any size.
struct visited_offsets {
    std::unordered_set<int64_t> seen;
    // False when the offset was visited before.
    bool mark(int64_t offset) { return seen.insert(offset).second; }
};

void print_aix_member(const aix_member_header& m, int64_t pos, const char* name,
                      output_writer& out) {
    char stamp[40];
    // A date the local-time conversion refuses keeps the column's width.
    if (format_time(stamp, sizeof stamp, "%H:%M:%S %d.%m.%y", static_cast<int32_t>(m.date)) == 0)
        copy_bounded(stamp, "??:??:?? ??.??.??", sizeof stamp);
    out.print("%08X %8d %3d %3d %4o %s %s\n", static_cast<uint32_t>(pos),
              static_cast<int32_t>(m.size), static_cast<int32_t>(m.owner),
              static_cast<int32_t>(m.group), static_cast<uint32_t>(m.mode), stamp, name);
}

}  // namespace

void list_aix_archive(const archive_context& ctx, aix_format_kind kind, output_writer& out) {
    char file_header[128];
    const aix_format& format = kind == aix_format_small ? aix_small : aix_big;
    linput_seek(ctx.input, 0, seek_set);
    archive_read_or_fail(ctx, file_header, format.file_header_size);

    out.text("AIX AR format library\n\n"
             " Offset    Size   UID GID Mode    Time stamp        Module name\n"
             "-------- -------- --- --- ---- ----------------- ----------------\n");

    visited_offsets visited;
    int64_t cur = parse_aix_offset(file_header + format.first_member_field, format.offset_width);
    while (cur != 0) {
        if (cur < 0 || !visited.mark(cur)) fatal_error(fatal::bad_aix_chain);
        if (cur > linput_size(ctx.input)) archive_fail_past_end(ctx);
        char header[112];
        linput_seek(ctx.input, cur, seek_set);
        archive_read_or_fail(ctx, header, format.member_header_size);
        aix_member_header m = parse_aix_member_header(header, format);
        cur = m.next;
        if (m.name_length == 0) continue;
        if (m.name_length < 0 || m.name_length > 255) fatal_error(fatal::bad_aix_chain);
        char name[256];
        archive_read_or_fail(ctx, name, m.name_length);
        name[m.name_length] = 0;
        int64_t pos = linput_seek(ctx.input, 2, seek_cur);
        if (pos & 1) linput_seek(ctx.input, ++pos, seek_set);
        print_aix_member(m, pos, name, out);
    }
}
