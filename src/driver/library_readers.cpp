#include "driver/library_readers.h"

#include <string>

#include "archive/aix_listing.h"
#include "archive/member_walk.h"
#include "coff/long_import.h"
#include "def/module_definition.h"
#include "pe/pe_exports.h"
#include "driver/dispatch.h"
#include "runtime/buffers.h"
#include "runtime/error_text.h"
#include "runtime/format.h"
#include "runtime/held_bytes.h"
#include "runtime/paths.h"

namespace {

std::string number(int64_t n) { return std::to_string(n); }

// What was cut short, for the option form's "truncated archive: ".
std::string cut_short(const walk_stop& stop) {
    if (stop.named_by_symbol_table)
        return "its symbol table names a member at offset " + number(stop.offset) +
               ", but the archive ends at " + number(stop.offset + stop.left);
    if (stop.in_header)
        return "the member header at offset " + number(stop.offset) + " is cut short (" +
               number(stop.left) + " of " + number(stop.wanted) + " bytes)";
    return "the member data at offset " + number(stop.offset) + " claims " + number(stop.wanted) +
           " bytes, but only " + number(stop.left) + " are left";
}

void check_walk(int64_t status, const walk_stop& stop) {
    switch (status) {
        case archive_read_error:
            if (!stop.in_header && stop.left >= stop.wanted)
                fatal_error(fatal::walk_read_failed,
                            "the " + number(stop.wanted) + " bytes at offset " + number(stop.offset));
            [[fallthrough]];
        case archive_truncated: fatal_error(fatal::walk_truncated, cut_short(stop));
        case archive_bad_header:
            fatal_error(fatal::walk_bad_header, "no member header at offset " + number(stop.offset));
        case archive_no_memory: throw allocation_failure();
        default: return;
    }
}

library_outcome convert_ar_archive(linput* input, const char* name, conversion_session& session) {
    const archive_context archive{input, name};
    linput_seek(input, archive_magic_size, seek_set);
    member_dispatcher dispatcher(archive, session);
    walk_options options;
    options.members_must_fit = session.settings.members_must_fit;
    walk_stop stop;
    check_walk(walk_members(input, dispatcher, options, stop), stop);
    // Every descriptor is known now, whatever the order of the members.
    if (session.settings.extended) {
        writer_sink messages(session.out);
        long_import_deliver_held(session.descriptors, session.imports, messages);
    }
    return library_outcome::converted;
}

// The name a DLL goes by when its source does not say: a module-definition
// file's base name with ".dll", as the linkers take it.
std::string dll_named_after(const char* path) {
    std::string name = path_file_part(path);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + ".dll";
}

library_outcome read_module_definition(linput* input, const char* name, conversion_session& session) {
    held_bytes text;
    // A text is no archive: a failed read is told as such, not as a cut.
    if (!held_read_exact(text, input, linput_size(input)))
        fatal_error(fatal::read_failed, name, error_text(-1));
    def_module module;
    std::string why;
    if (!def_parse(text.data(), text.size(), module, why)) fatal_error(fatal::bad_module_definition, name, why);
    const std::string dll = module.dll_name.empty() ? dll_named_after(name) : module.dll_name;
    for (const def_export& entry : module.exports) {
        const pe_undecorated undecorated = pe_undecorate_export(entry.name);
        session.imports.add_export(dll, undecorated.name, entry.ordinal, undecorated.pascal);
    }
    session.exports.read = true;
    return library_outcome::converted;
}

library_outcome read_pe_image(linput* input, const char* name, conversion_session& session) {
    writer_sink messages(session.out);
    pe_export_map map;
    std::string why;
    if (!pe_read_exports(input, messages, map, why)) fatal_error(fatal::bad_pe_image, name, why);
    // The export directory names the DLL; where it does not, the file does.
    const std::string dll = map.dll_name.empty() ? std::string(path_file_part(name)) : map.dll_name;
    for (const pe_export& entry : map.named) {
        const pe_undecorated undecorated = pe_undecorate_export(entry.name);
        session.imports.add_export(dll, undecorated.name, entry.ordinal, undecorated.pascal);
    }
    session.exports.read = true;
    session.exports.image = true;
    session.exports.has_table = map.has_export_table;
    session.exports.without_name = map.unnamed;
    return library_outcome::converted;
}

library_outcome list_aix_small(linput* input, const char* name, conversion_session& session) {
    list_aix_archive({input, name}, aix_format_small, session.out);
    return library_outcome::listed;
}

library_outcome list_aix_big(linput* input, const char* name, conversion_session& session) {
    list_aix_archive({input, name}, aix_format_big, session.out);
    return library_outcome::listed;
}

// What a file that is no archive this program reads is instead, for the
// option form.
const char* what_it_is(input_kind kind) {
    switch (kind) {
        case input_kind::thin_archive:
            return "a thin archive, whose members live outside it: not an ar file quillex reads";
        case input_kind::gzip_data: return "gzip-compressed data, not an ar file: decompress it first";
        case input_kind::bzip2_data: return "bzip2-compressed data, not an ar file: decompress it first";
        case input_kind::xz_data: return "xz-compressed data, not an ar file: decompress it first";
        case input_kind::zstd_data: return "zstd-compressed data, not an ar file: decompress it first";
        case input_kind::directory: return "is a directory";
        default: return "not an ar file";
    }
}

template <input_kind kind>
[[noreturn]] library_outcome refuse(linput*, const char* name, conversion_session&) {
    fatal_error(fatal::not_an_ar_file, name, what_it_is(kind));
}

}  // namespace

library_reader library_reader_for(input_kind kind) {
    switch (kind) {
        case input_kind::ar_archive: return convert_ar_archive;
        case input_kind::aix_small_archive: return list_aix_small;
        case input_kind::aix_big_archive: return list_aix_big;
        case input_kind::pe_image: return read_pe_image;
        case input_kind::module_definition: return read_module_definition;
        case input_kind::thin_archive: return refuse<input_kind::thin_archive>;
        case input_kind::gzip_data: return refuse<input_kind::gzip_data>;
        case input_kind::bzip2_data: return refuse<input_kind::bzip2_data>;
        case input_kind::xz_data: return refuse<input_kind::xz_data>;
        case input_kind::zstd_data: return refuse<input_kind::zstd_data>;
        case input_kind::directory: return refuse<input_kind::directory>;
        case input_kind::unknown: break;
    }
    return refuse<input_kind::unknown>;
}
