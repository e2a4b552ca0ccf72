#include "driver/library_readers.h"

#include "archive/aix_listing.h"
#include "archive/member_walk.h"
#include "coff/long_import.h"
#include "driver/dispatch.h"
#include "runtime/buffers.h"
#include "runtime/format.h"

namespace {

void check_walk(int64_t status) {
    switch (status) {
        case archive_read_error: fatal_error(fatal::walk_read_error);
        case archive_bad_header: fatal_error(fatal::walk_bad_header);
        case archive_no_memory: throw allocation_failure();
        default: return;
    }
}

library_outcome convert_ar_archive(linput* input, const char* name, conversion_session& session) {
    const archive_context archive{input, name};
    linput_seek(input, archive_magic_size, seek_set);
    member_dispatcher dispatcher(archive, session);
    check_walk(walk_members(input, dispatcher));
    // Every descriptor is known now, whatever the order of the members.
    if (session.settings.extended) {
        writer_sink messages(session.out);
        long_import_deliver_held(session.descriptors, session.imports, messages);
    }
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

[[noreturn]] library_outcome refuse_unknown(linput*, const char* name, conversion_session&) {
    fatal_error(fatal::not_an_ar_file, name);
}

}  // namespace

library_reader library_reader_for(input_kind kind) {
    switch (kind) {
        case input_kind::ar_archive: return convert_ar_archive;
        case input_kind::aix_small_archive: return list_aix_small;
        case input_kind::aix_big_archive: return list_aix_big;
        case input_kind::unknown: break;
    }
    return refuse_unknown;
}
