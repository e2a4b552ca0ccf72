#include "driver/run.h"

#include <cstring>

#include "driver/archive.h"
#include "driver/dispatch.h"
#include "driver/idt_writer.h"
#include "runtime/input_file.h"
#include "runtime/messages.h"

namespace {

const char* const regular_magics[] = {"!<arch>\n", "!<bout>\n", "!<elf_>\n"};
const char* const aix_magics[] = {"<aiaff>\n", "<bigaf>\n"};

template <size_t N>
bool is_one_of(const char* magic, const char* const (&candidates)[N]) {
    for (const char* candidate : candidates)
        if (std::memcmp(magic, candidate, archive_magic_size) == 0) return true;
    return false;
}

const char* walk_status_text(int64_t status) {
    switch (status) {
        case archive_read_error: return "read error";
        case archive_bad_header: return "bad archive";
        case archive_no_memory: return "not enough memory";
        default: return nullptr;
    }
}

}  // namespace

bool archive_has_signature(const archive_context& ctx) {
    char magic[archive_magic_size];
    if (linput_read(ctx.input, magic, archive_magic_size) != archive_magic_size) return false;
    return is_one_of(magic, regular_magics) || is_one_of(magic, aix_magics);
}

int archive_is_aix(const archive_context& ctx) {
    char magic[archive_magic_size];
    linput_seek(ctx.input, ctx.base, seek_set);
    archive_read_or_fail(ctx, magic, archive_magic_size);
    return is_one_of(magic, regular_magics) ? 0 : 1;
}

void convert_members(const archive_context& ctx) {
    linput_seek(ctx.input, ctx.base + archive_magic_size, seek_set);
    member_dispatcher dispatcher(ctx);
    int64_t status = walk_members(ctx.input, dispatcher);
    if (const char* text = walk_status_text(status)) fatal_error("%s", text);
}

void process_archive(const archive_context& ctx) {
    if (archive_is_aix(ctx))
        list_aix_archive(ctx);
    else
        convert_members(ctx);
}

int run_quillex(int argc, char** argv) {
    if (argc < 2) fatal_error("usage: quillex lib-file");
    const char* path = argv[1];
    linput_ptr input(linput_open(path));
    if (!input) fatal_error("Can't open file %s\n", path);
    archive_context ctx{input.get(), path, 0};
    if (!archive_has_signature(ctx)) fatal_error("%s: not an ar file\n", path);
    process_archive(ctx);
    input.reset();
    return write_idt_files() <= 0 ? 1 : 0;
}
