// The Member dispatcher: the visitor that the conversion walk calls once per
// member of a regular archive. It reads the member into memory and hands it
// to the reader for its kind.
#pragma once

#include <cstdint>
#include <memory>

#include "coff/coff_reader.h"
#include "driver/archive.h"
#include "elf/elf_session.h"
#include "runtime/input_file.h"
#include "runtime/output_writer.h"

// The bytes of the member being examined. The storage is kept from member
// to member and grows to the largest one, so a library of many small
// members costs one allocation, not one each.
struct member_copy {
    std::unique_ptr<uint8_t[]> storage;
    int64_t capacity = 0;
    int64_t size = 0;
    const uint8_t* data() const { return storage.get(); }
};

struct member_dispatcher final : member_visitor {
    const archive_context& archive;
    member_copy member;
    // One temporary file serves every member that needs one: it is
    // rewritten from its start for each, and gone when the run ends.
    linput_ptr temp_copy;
    // One COFF reader serves every member, so that its tables are
    // allocated once.
    coff_reader coff;
    // What the ELF reader keeps from member to member, delivering to the
    // run's registry and printing on standard output.
    stdout_writer out;
    elf_session elf;
    ~member_dispatcher() { coff_reader_release(coff); }
    explicit member_dispatcher(const archive_context& ctx);
    int64_t visit(int64_t data_offset, const uint8_t* header, int64_t size,
                  const char* name) override;
};

// Always 0: no member stops the walk.
int64_t dispatch_member(member_dispatcher& dispatcher, int64_t data_offset,
                        const uint8_t* header, int64_t size, const char* name);
