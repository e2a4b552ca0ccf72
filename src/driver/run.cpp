#include "driver/run.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "driver/archive.h"
#include "driver/dispatch.h"
#include "driver/idt_writer.h"
#include "driver/import_registry.h"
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

namespace {

int convert_library(int argc, char** argv) {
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

// Whatever ran out, the run has unwound to here: the member and the reader
// state are released, and the registry goes too, so that the message can
// be printed with memory to spare.
[[noreturn]] void out_of_memory() {
    the_import_registry().clear();
    fatal_error("%s", "not enough memory");
}

}  // namespace

int run_quillex(int argc, char** argv) {
    try {
        return convert_library(argc, argv);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::length_error&) {
        // A container asked for more than it can ever hold.
        out_of_memory();
    }
}
