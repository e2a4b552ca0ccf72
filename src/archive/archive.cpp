#include "archive/archive.h"

#include <string>

#include "runtime/error_text.h"
#include "runtime/format.h"

void archive_fail_read(const archive_context& ctx, int64_t offset, int64_t n) {
    const char* why = error_text(-1);
    if (last_error_code() != error_end_of_file) fatal_error(fatal::read_failed, ctx.name, why);
    const std::string cut = "the " + std::to_string(n) + " bytes read at offset " +
                            std::to_string(offset) + " run past the end of the archive";
    fatal_error(fatal::truncated_read, ctx.name, why, cut);
}

void archive_fail_past_end(const archive_context& ctx, int64_t offset) {
    set_last_error_code(error_end_of_file);
    const std::string cut = "offset " + std::to_string(offset) + " lies past the end of the archive";
    fatal_error(fatal::truncated_read, ctx.name, error_text(-1), cut);
}

void archive_read_or_fail(const archive_context& ctx, void* buffer, int64_t n) {
    const int64_t offset = linput_seek(ctx.input, 0, seek_cur);
    if (linput_read(ctx.input, buffer, n) != n) archive_fail_read(ctx, offset, n);
}
