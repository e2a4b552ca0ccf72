// The Member walk over a regular ar archive: every member in file order,
// handed to a visitor in place where the walk's window holds it.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "runtime/input_file.h"

// Statuses of the Member walk.
enum : int64_t {
    archive_ok = 0,
    archive_read_error = 2,
    archive_bad_header = 3,
    archive_no_memory = 4,
    archive_truncated = 5,  // a member claims more bytes than are left
};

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

struct walk_options {
    int64_t window_size = archive_window_size;
    // A member that claims more bytes than the archive still holds ends
    // the walk with archive_truncated before it is visited, even one no
    // reader would look at (a symbol table), and so does a symbol table
    // that names a member past the end. Otherwise such a member is
    // visited, or passed over, as any other.
    bool members_must_fit = false;
};

// Where a walk that ended early stopped: the header the walk stood at, the
// bytes it needed from there and the bytes the archive still held.
struct walk_stop {
    int64_t offset = 0;
    int64_t wanted = 0;
    int64_t left = 0;
    bool in_header = false;  // the header itself was cut short
    // The symbol table named a member at offset that lies past the end.
    bool named_by_symbol_table = false;
};

// walk_members with options, telling where it stopped when it did.
int64_t walk_members(linput* input, member_visitor& visitor, const walk_options& options,
                     walk_stop& stop);
