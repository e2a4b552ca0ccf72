#include "driver/run.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "driver/archive.h"
#include "driver/dispatch.h"
#include "driver/idt_writer.h"
#include "driver/library_input.h"
#include "driver/session.h"
#include "runtime/input_file.h"
#include "runtime/failure.h"
#include "runtime/format.h"
#include "runtime/output_writer.h"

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

void convert_members(const archive_context& ctx, conversion_session& session) {
    linput_seek(ctx.input, ctx.base + archive_magic_size, seek_set);
    member_dispatcher dispatcher(ctx, session);
    int64_t status = walk_members(ctx.input, dispatcher);
    if (const char* text = walk_status_text(status)) fatal_error("%s", text);
}

void process_archive(const archive_context& ctx, conversion_session& session) {
    if (archive_is_aix(ctx))
        list_aix_archive(ctx, session.out);
    else
        convert_members(ctx, session);
}

namespace {

const char help_text[] =
    "usage: quillex lib-file\n"
    "\n"
    "Reads lib-file, an import library (an ar archive), and writes one\n"
    "import-definition file, NAME.idt, per DLL into the current directory,\n"
    "listing the symbols the library imports from that DLL by ordinal.\n"
    "COFF short and long-format import objects and ELF import stubs are read;\n"
    "AIX archives are listed, not converted. Listings, reports, warnings and\n"
    "errors go to standard output.\n"
    "\n"
    "Exit status: 0 when at least one .idt file was written, 1 when none was\n"
    "or an error ended the run.\n"
    "\n"
    "Environment: TMPDIR names the directory for the short-lived copies of\n"
    "members that may be ELF images (by default the system's temporary\n"
    "directory).\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A library really named --help or --version is reached as ./--help.\n"
    "See man quillex for the whole story.\n";

const char version_text[] =
    "quillex " QUILLEX_VERSION "\n"
    "Copyright (C) 2026 quillex developers <quillex@example.org>\n";

// Only an exact first argument is an option: every other one is the
// library's path, as it always was.
bool answers_option(const char* argument, output_writer& out) {
    const char* text = nullptr;
    if (std::strcmp(argument, "--help") == 0) text = help_text;
    if (std::strcmp(argument, "--version") == 0) text = version_text;
    if (!text) return false;
    out.text(text);
    return true;
}

int convert_library(int argc, char** argv, conversion_session& session) {
    if (argc < 2) fatal_error("usage: quillex lib-file");
    if (answers_option(argv[1], session.out)) return 0;
    const char* path = argv[1];
    linput_ptr input(open_library_input(path));
    if (!input) fatal_error("Can't open file %s\n", path);
    archive_context ctx{input.get(), path, 0};
    if (!archive_has_signature(ctx)) fatal_error("%s: not an ar file\n", path);
    process_archive(ctx, session);
    input.reset();
    return write_idt_files(session.imports) <= 0 ? 1 : 0;
}

void print_failure(output_writer& out, std::string_view message) {
    out.text({"Error: ", message, "\n"});
}

// Whatever ran out, the run has unwound to here: the member and the reader
// state are released, and the registry goes too, so that the message is
// printed with memory to spare.
void out_of_memory(conversion_session& session) {
    session.imports.clear();
    print_failure(session.out, "not enough memory");
}

}  // namespace

int run_quillex(int argc, char** argv, output_writer& out) {
    conversion_session session(out);
    try {
        return convert_library(argc, argv, session);
    } catch (const run_failure& failure) {
        print_failure(out, failure.message);
    } catch (const std::bad_alloc&) {
        out_of_memory(session);
    } catch (const std::length_error&) {
        // A container asked for more than it can ever hold.
        out_of_memory(session);
    }
    return 1;
}

int run_quillex(int argc, char** argv) {
    stdout_writer out;
    return run_quillex(argc, argv, out);
}
