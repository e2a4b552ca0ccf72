#include "driver/dispatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "coff/coff_reader.h"
#include "coff/long_import.h"
#include "coff/short_import.h"
#include "elf/elf_accept.h"
#include "elf/elf_format.h"
#include "elf/elf_member.h"
#include "elf/elf_session.h"
#include "runtime/error_text.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/input_file.h"
#include "runtime/stream.h"

namespace {

// The bytes of a member the walk does not hold, read once. A size beyond what the archive still holds
// fails like the short read it would be, before anything is allocated for it.
void read_member(const archive_context& archive, int64_t size, member_copy& member) {
    int64_t position = linput_seek(archive.input, 0, seek_cur);
    int64_t left = linput_size(archive.input) - position;
    if (position < 0 || size > left) archive_fail_past_end(archive);
    if (size > member.capacity) {
        member.storage.reset();
        member.capacity = 0;
        member.storage.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        if (!member.storage) fatal_error("%s", "not enough memory");
        member.capacity = size;
    }
    member.size = size;
    member.bytes = member.storage.get();
    archive_read_or_fail(archive, member.storage.get(), size);
}

// The ELF accept test refuses every member that fails this, so such members
// need no temporary copy: the long-format parser reads the memory copy.
bool could_be_elf(const member_copy& member) {
    return member.size >= elf_header_min_size &&
           std::memcmp(member.data(), elf_magic, sizeof elf_magic) == 0;
}

void parse_as_coff(member_dispatcher& dispatcher, linput* input, const member_copy& member) {
    coff_reader& reader = dispatcher.coff;
    coff_reader_reuse(reader, input);
    conversion_session& session = dispatcher.session;
    reader.sink = writer_sink(session.out);
    if (session.settings.extended)
        parse_long_import_extended(reader, member.data(), member.size, session.descriptors,
                                   session.imports);
    else
        parse_long_import(reader, member.data(), member.size, session.imports);
}

[[noreturn]] void temp_file_failed(int errnum) {
    fatal_error("Could not create a temporary file: %s\n", system_error_text(errnum));
}

// The copy must be whole before the ELF reader sees it: a member cut short
// by a full disk would lose its imports without a word. The one temporary
// file is made at the first member that needs it.
linput* temp_copy_of(conversion_session& session, const member_copy& member) {
    if (!session.temp_copy) {
        std::FILE* temp = open_temp_file();
        if (!temp) temp_file_failed(errno);
        session.temp_copy.reset(linput_from_stream(temp));
    }
    linput* input = session.temp_copy.get();
    std::FILE* temp = input->stream;
    // Not cut to size: the Input file ends where the member does, and a
    // truncation per member costs the file system more than the write.
    bool copied = file_seek(temp, 0, SEEK_SET) == 0 &&
                  file_write(temp, member.data(), member.size) == member.size;
    if (!copied) temp_file_failed(errno);
    linput_restart(input, member.size);
    return input;
}

// The ELF reader works through an Input file with seeks, so the member is
// given one over a temporary copy.
void examine_object(member_dispatcher& dispatcher, const member_copy& member) {
    if (!could_be_elf(member)) {
        parse_as_coff(dispatcher, nullptr, member);
        return;
    }
    linput* input = temp_copy_of(dispatcher.session, member);
    if (elf_accept(input))
        elf_process_member(input, dispatcher.session.elf);
    else
        parse_as_coff(dispatcher, input, member);
}

// A short import object is decoded at once; the extended reading knows
// more machines and unmangles ARM64EC names. False for any other member.
bool deliver_short_import(member_dispatcher& dispatcher, const member_copy& member) {
    conversion_session& session = dispatcher.session;
    if (!session.settings.extended) {
        if (!short_import_machine(member.data(), member.size)) return false;
        short_import_deliver(member.data(), member.size, session.imports);
        return true;
    }
    if (!short_import_machine_extended(member.data(), member.size)) return false;
    short_import_deliver_extended(member.data(), member.size, session.imports);
    return true;
}

}  // namespace

member_dispatcher::member_dispatcher(const archive_context& ctx, conversion_session& run)
    : archive(ctx), session(run) {}

int64_t member_dispatcher::visit(int64_t data_offset, const uint8_t* header, int64_t size,
                                 const char* name, const uint8_t* bytes) {
    return dispatch_member(*this, data_offset, header, size, name, bytes);
}

int64_t dispatch_member(member_dispatcher& dispatcher, int64_t, const uint8_t*, int64_t size,
                        const char*, const uint8_t* bytes) {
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
