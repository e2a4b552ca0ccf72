#include "archive/archive.h"

#include "runtime/error_text.h"
#include "runtime/format.h"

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
