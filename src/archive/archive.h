// Reading ar archives: the Archive context, the Member walk over a regular
// archive, and the listing of AIX archives.
#pragma once

#include <cstdint>

#include "runtime/input_file.h"
#include "runtime/output_writer.h"

constexpr int64_t archive_magic_size = 8;
constexpr int64_t member_header_size = 60;

struct archive_context {
    linput* input;     // borrowed; the archive starts at its offset 0
    const char* name;  // display name for messages
};

// Statuses of the Member walk.
enum : int64_t {
    archive_ok = 0,
    archive_read_error = 2,
    archive_bad_header = 3,
    archive_no_memory = 4,
};

// Ends the run as a read past the end of the archive does: for an offset
// or size that points outside it, found before anything is read.
[[noreturn]] void archive_fail_past_end(const archive_context& ctx);
// Ends the run as a failed read of the archive: "<name>: <error text>",
// the text of last_error_code.
[[noreturn]] void archive_fail_read(const archive_context& ctx);
// Reads n bytes at the current position or ends the run with
// "<name>: <error text>".
void archive_read_or_fail(const archive_context& ctx, void* buffer, int64_t n);

// The walk reads the archive through a window of this many bytes (never
// more than the archive holds): enough that one read call serves hundreds
// of small members, few enough pages that setting it up costs less than
// it saves on a small library, and a size that stays in the cache.
constexpr int64_t archive_window_size = 256 * 1024;

// Members are visited without their names: no reader looks at one, so
// the walk takes a name out of a header only to tell the special members
// (symbol tables, the long-name table) apart, and never reads the
// long-name table.
struct member_visitor {
    // size is the header's size (it may be negative when the header says
    // so). bytes are the member's size bytes where the walk holds them all,
    // good until visit returns; otherwise bytes is null and the input is
    // positioned at data_offset. A nonzero result ends the walk and is
    // returned.
    virtual int64_t visit(int64_t data_offset, const uint8_t* header, int64_t size,
                          const uint8_t* bytes) = 0;

protected:
    ~member_visitor() = default;
};

// Visits every member of a regular archive in file order. The input must be
// positioned just past the magic.
int64_t walk_members(linput* input, member_visitor& visitor,
                     int64_t window_size = archive_window_size);

// The two AIX formats, told apart by their magic ("<aiaff>\n", "<bigaf>\n").
enum aix_format_kind { aix_format_small, aix_format_big };

// Prints the member table of an AIX archive of the given format.
void list_aix_archive(const archive_context& ctx, aix_format_kind kind, output_writer& out);
