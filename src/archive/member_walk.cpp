#include "archive/member_walk.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>

#include "archive/ar_fields.h"
#include "runtime/byte_words.h"
#include "runtime/error_text.h"

namespace {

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
    walk_stop stop;

    bool members_must_fit = false;
    bool symbol_table_checked = false;

    member_walk(linput* in, member_visitor& v, int64_t window_size)
        : input(in), visitor(v), archive_size(linput_size(in)),
          window(in, window_size, archive_size) {}
    int64_t check_symbol_table(int64_t data_offset, int64_t size, const uint8_t* bytes);
    int64_t check_member_offsets(const uint8_t* offsets, int64_t count);
    int64_t bytes_left(int64_t position) const { return archive_size - position; }
    header_status header_at(int64_t offset, const uint8_t*& header);
    const uint8_t* member_bytes(int64_t header_offset, int64_t size);
    int64_t visit(int64_t data_offset, const uint8_t* header, int64_t size,
                  const uint8_t* bytes);
    int64_t pass_long_name_table(int64_t data_offset, int64_t size);
    // A read error: the n bytes wanted at offset are not all there.
    int64_t cut_short(int64_t offset, int64_t n) {
        stop = {offset, n, bytes_left(offset), false};
        return archive_read_error;
    }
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
    if (size > bytes_left(data_offset)) return cut_short(data_offset, size);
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
    int32_t n = archive_int32_field(name + 3, std::strlen(name + 3));
    if (n < 0) return archive_no_memory;
    if (n > bytes_left(data_offset)) return cut_short(data_offset, n);
    const bsd_name kind = classify_bsd_name(data_offset, n);
    if (kind == bsd_name::unreadable) return cut_short(data_offset, n);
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
    return first != '#' && first != '\n' && first != 0 && !archive_is_space(first);
}

// The high bit of each '\n' or NUL of a word, exact for the lowest: where
// a name ends.
uint64_t name_end_bytes(uint64_t word) { return zero_bytes(word) | bytes_equal(word, '\n'); }

// Once the spaces that pad a name are gone, trailing blanks go, then one
// '/': "foo.o/" and "foo.o   " both name foo.o.
int64_t trimmed_after_padding(const char* name, int64_t n) {
    while (n > 0 && archive_is_space(static_cast<unsigned char>(name[n - 1])))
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

// The first symbol table of a GNU or COFF archive lists, big-endian, a
// count and then the header offset of the member that defines each
// symbol. An archive cut exactly between two members reads like a smaller
// whole one; the offsets it lists past its end tell it is not.
int64_t member_walk::check_member_offsets(const uint8_t* offsets, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const int64_t offset = static_cast<int64_t>(load_uint(offsets + 4 * i, 4, true));
        if (offset > archive_size - member_header_size) {
            stop = {offset, member_header_size, archive_size - offset, true};
            stop.named_by_symbol_table = true;
            return archive_truncated;
        }
    }
    return archive_ok;
}

// The offsets are read through the window, or for a table larger than it
// a block at a time.
int64_t member_walk::check_symbol_table(int64_t data_offset, int64_t size, const uint8_t* bytes) {
    if (symbol_table_checked || size < 4) return archive_ok;
    symbol_table_checked = true;
    uint8_t block[4096];
    int64_t count = 0;
    for (int64_t at = 0; at < size; at += static_cast<int64_t>(sizeof block)) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(sizeof block), size - at);
        const uint8_t* piece = bytes ? bytes + at : block;
        if (!bytes) {
            linput_seek(input, data_offset + at, seek_set);
            if (linput_read(input, block, n) != n) return cut_short(data_offset + at, n);
        }
        int64_t first = 0;
        if (at == 0) {
            count = static_cast<int64_t>(load_uint(piece, 4, true));
            first = 4;
        }
        // Only whole offsets inside the count; a count past the table's
        // end names no more than the table holds.
        const int64_t listed = std::max<int64_t>(0, std::min<int64_t>((n - first) / 4, count - (at + first - 4) / 4));
        if (int64_t status = check_member_offsets(piece + first, listed)) return status;
        if ((at + n - 4) / 4 >= count) break;
    }
    return archive_ok;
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
    if (name[0] == 0) return members_must_fit ? check_symbol_table(data_offset, size, bytes) : archive_ok;
    return visit(data_offset, header, size, bytes);
}

}  // namespace

int64_t walk_members(linput* input, member_visitor& visitor, const walk_options& options,
                     walk_stop& stop) {
    member_walk walk(input, visitor, options.window_size);
    walk.members_must_fit = options.members_must_fit;
    int64_t header_offset = linput_seek(input, 0, seek_cur);
    for (;;) {
        if (header_offset & 1) ++header_offset;
        const uint8_t* header = nullptr;
        header_status got = walk.header_at(header_offset, header);
        if (got == header_status::end) return archive_ok;
        if (got == header_status::cut || header[58] != '`' || header[59] != '\n') {
            stop = {header_offset, member_header_size, walk.bytes_left(header_offset), true};
            return got == header_status::cut ? archive_read_error : archive_bad_header;
        }

        int64_t size = archive_size_field(reinterpret_cast<const char*>(header) + 48);
        int64_t data_offset = header_offset + member_header_size;
        if (options.members_must_fit && size > walk.bytes_left(data_offset)) {
            stop = {data_offset, size, walk.bytes_left(data_offset), false};
            return archive_truncated;
        }
        const uint8_t* bytes = walk.member_bytes(header_offset, size);
        // Bringing the member into the window may have moved its header.
        if (header != walk.lone_header) header = walk.window.at(header_offset);

        int64_t status = walk.step(data_offset, header, size, bytes);
        if (status != archive_ok) {
            if (status == archive_read_error || status == archive_truncated) stop = walk.stop;
            return status;
        }
        // A negative size would move the walk back onto a header already
        // read; the walk must always move forward to end.
        if (data_offset + size <= header_offset) {
            stop = {header_offset, member_header_size, walk.bytes_left(header_offset), true};
            return archive_bad_header;
        }
        header_offset = data_offset + size;
    }
}

int64_t walk_members(linput* input, member_visitor& visitor, int64_t window_size) {
    walk_options options;
    options.window_size = window_size;
    walk_stop stop;
    return walk_members(input, visitor, options, stop);
}
