// The Member dispatcher: the visitor that the conversion walk calls once per
// member of a regular archive. It reads the member into memory and hands it
// to the reader for its kind, with the session's sinks.
#pragma once

#include <cstdint>

#include "coff/coff_reader.h"
#include "archive/member_walk.h"
#include "driver/session.h"
#include "runtime/held_bytes.h"

// The bytes of the member being examined: the walk's own where it holds
// them, else a copy held from member to member.
struct member_copy {
    held_bytes held;
    int64_t size = 0;
    const uint8_t* bytes = nullptr;  // size bytes: the walk's or held
    const uint8_t* data() const { return bytes; }
};

struct member_dispatcher final : member_visitor {
    const archive_context& archive;
    conversion_session& session;
    member_copy member;
    // One COFF reader serves every member, made ready anew for each; its
    // tables are views of the member's bytes, so it allocates nothing.
    coff_reader coff;
    ~member_dispatcher() { coff_reader_release(coff); }
    member_dispatcher(const archive_context& ctx, conversion_session& run);
    int64_t visit(int64_t data_offset, const uint8_t* header, int64_t size,
                  const uint8_t* bytes) override;
};

// Always 0: no member stops the walk.
int64_t dispatch_member(member_dispatcher& dispatcher, int64_t data_offset,
                        const uint8_t* header, int64_t size, const uint8_t* bytes);
