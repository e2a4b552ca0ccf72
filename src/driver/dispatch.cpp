#include "driver/dispatch.h"

#include <cstring>

#include "coff/coff_reader.h"
#include "coff/long_import.h"
#include "coff/short_import.h"
#include "elf/elf_accept.h"
#include "elf/elf_format.h"
#include "driver/elf_member.h"
#include "elf/elf_session.h"
#include "runtime/format.h"
#include "runtime/input_file.h"

namespace {

// The bytes of a member the walk does not hold, read once. A size beyond
// what the archive still holds fails like the short read it would be,
// before anything is allocated for it.
void read_member(const archive_context& archive, int64_t size, member_copy& member) {
    const int64_t offset = linput_seek(archive.input, 0, seek_cur);
    if (!held_read_exact(member.held, archive.input, size)) archive_fail_read(archive, offset, size);
    member.size = size;
    member.bytes = member.held.data();
}

// The ELF accept test refuses every member that fails this, so such members
// go straight to the long-format parser.
bool could_be_elf(const member_copy& member) {
    return member.size >= elf_header_min_size &&
           std::memcmp(member.data(), elf_magic, sizeof elf_magic) == 0;
}

// The long-format parser reads the memory copy alone; its reader is given
// no Input file.
void parse_as_coff(member_dispatcher& dispatcher, const member_copy& member) {
    coff_reader& reader = dispatcher.coff;
    coff_reader_reuse(reader);
    conversion_session& session = dispatcher.session;
    writer_sink messages(session.out);
    if (session.settings.extended)
        parse_long_import_extended(reader, member.data(), member.size, session.descriptors,
                                   session.imports, messages);
    else
        parse_long_import(reader, member.data(), member.size, session.imports, messages,
                          session.needs_x);
}

// The ELF reader works through an Input file with seeks; a view over the
// member's bytes gives it one without copying them anywhere.
void examine_object(member_dispatcher& dispatcher, const member_copy& member) {
    if (!could_be_elf(member)) {
        parse_as_coff(dispatcher, member);
        return;
    }
    linput input = linput_over_bytes(member.data(), member.size);
    if (elf_accept(&input))
        elf_process_member(&input, dispatcher.session.elf);
    else
        parse_as_coff(dispatcher, member);
}

// A short import object is decoded at once; the extended reading knows
// more machines and unmangles ARM64EC names. False for any other member.
bool deliver_short_import(member_dispatcher& dispatcher, const member_copy& member) {
    conversion_session& session = dispatcher.session;
    return short_import_take(member.data(), member.size, session.settings.extended, session.imports,
                             session.needs_x);
}

}  // namespace

member_dispatcher::member_dispatcher(const archive_context& ctx, conversion_session& run)
    : archive(ctx), session(run) {}

int64_t member_dispatcher::visit(int64_t data_offset, const uint8_t* header, int64_t size,
                                 const uint8_t* bytes) {
    return dispatch_member(*this, data_offset, header, size, bytes);
}

int64_t dispatch_member(member_dispatcher& dispatcher, int64_t, const uint8_t*, int64_t size,
                        const uint8_t* bytes) {
    if (size <= 0) return 0;
    member_copy& member = dispatcher.member;
    if (bytes) {
        member.bytes = bytes;
        member.size = size;
    } else {
        read_member(dispatcher.archive, size, member);
    }
    if (!deliver_short_import(dispatcher, member)) examine_object(dispatcher, member);
    return 0;
}
