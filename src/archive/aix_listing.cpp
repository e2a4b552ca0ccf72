#include "archive/aix_listing.h"

#include <cstdint>
#include <string>
#include <unordered_set>

#include "archive/ar_fields.h"
#include "runtime/buffers.h"
#include "runtime/format.h"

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
    m.size = archive_decimal_field(h, w);
    m.next = archive_aix_offset(h + w, w);
    m.date = archive_decimal_field(h + date_at, 12);
    m.owner = archive_decimal_field(h + date_at + 12, 12);
    m.group = archive_decimal_field(h + date_at + 24, 12);
    m.mode = archive_decimal_field(h + date_at + 36, 12, 8);
    m.name_length = archive_decimal_field(h + date_at + 48, 4);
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
    int64_t cur = archive_aix_offset(file_header + format.first_member_field, format.offset_width);
    while (cur != 0) {
        if (cur < 0) fatal_error(fatal::bad_aix_chain, "the member chain names offset " + std::to_string(cur));
        if (!visited.mark(cur))
            fatal_error(fatal::bad_aix_chain, "the member chain comes back to offset " + std::to_string(cur));
        if (cur > linput_size(ctx.input)) archive_fail_past_end(ctx, cur);
        char header[112];
        const int64_t at = cur;
        linput_seek(ctx.input, at, seek_set);
        archive_read_or_fail(ctx, header, format.member_header_size);
        aix_member_header m = parse_aix_member_header(header, format);
        cur = m.next;
        if (m.name_length == 0) continue;
        if (m.name_length < 0 || m.name_length > 255)
            fatal_error(fatal::bad_aix_chain, "the member at offset " + std::to_string(at) +
                                                  " gives a name length of " + std::to_string(m.name_length));
        char name[256];
        archive_read_or_fail(ctx, name, m.name_length);
        name[m.name_length] = 0;
        int64_t pos = linput_seek(ctx.input, 2, seek_cur);
        if (pos & 1) linput_seek(ctx.input, ++pos, seek_set);
        print_aix_member(m, pos, name, out);
    }
}
