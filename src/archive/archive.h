// Reading ar archives: the Archive context, what every reader of an
// archive shares, and how a failed read of one ends the run.
#pragma once

#include <cstdint>

#include "runtime/input_file.h"

constexpr int64_t archive_magic_size = 8;
constexpr int64_t member_header_size = 60;

struct archive_context {
    linput* input;     // borrowed; the archive starts at its offset 0
    const char* name;  // display name for messages
};

// Ends the run as a read past the end of the archive does: for an offset
// that points outside it, found before anything is read.
[[noreturn]] void archive_fail_past_end(const archive_context& ctx, int64_t offset);
// Ends the run as a failed read of n bytes at offset does: "<name>: <error
// text>", the text of last_error_code, and in the option form, when the
// archive ended there, "truncated archive: " and what was cut short.
[[noreturn]] void archive_fail_read(const archive_context& ctx, int64_t offset, int64_t n);
// Reads n bytes at the current position or ends the run as a failed read.
void archive_read_or_fail(const archive_context& ctx, void* buffer, int64_t n);
