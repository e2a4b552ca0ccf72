#include "elf/elf_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "elf/elf_image_builder.h"
#include "elf/elf_session.h"
#include "runtime/output_writer.h"
#include "support/import_recorder.h"
#include "support/memory_input.h"
#include "support/message_recorder.h"
#include "support/run_failure.h"

namespace {

// The bytes all differ, so a decoded value shows both the offset it came from and the byte order
// used.
const std::string eight_bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

int64_t position_of(linput* input) { return linput_seek(input, 0, seek_cur); }

TEST(ElfContext, InitSizesTheImageFromTheInput) {
    linput* input = linput_over_bytes(std::string(100, 'x'));
    message_recorder reported;
    elf_context ctx;
    ctx.section_count = 9;  // left over from an earlier use
    elf_init(ctx, input, reported);
    EXPECT_EQ(ctx.input, input);
    EXPECT_EQ(ctx.image_size, 100u);
    EXPECT_EQ(ctx.section_count, 0u);
    EXPECT_EQ(ctx.messages, &reported);
    linput_close(input);
}

TEST(ElfContext, RecordFieldsFollowWidthAndByteOrder) {
    struct field_case {
        const char* what;
        bool big_endian;
        std::vector<uint32_t> widths;  // fields decoded in turn
        uint64_t last;                 // the value of the last one
    };
    const field_case cases[] = {
        {"a byte", true, {1}, 0x01},
        {"16 bits LSB", false, {2}, 0x0201},
        {"16 bits MSB", true, {2}, 0x0102},
        {"32 bits LSB after a byte", false, {1, 4}, 0x05040302},
        {"32 bits MSB", true, {4}, 0x01020304},
        {"64 bits LSB", false, {8}, 0x0807060504030201},
        {"64 bits MSB", true, {8}, 0x0102030405060708},
        {"fields in turn", true, {2, 2, 4}, 0x05060708},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(eight_bytes);
        r.ctx.big_endian = c.big_endian;
        elf_record_bytes bytes;
        elf_record record = elf_read_record(r.ctx, bytes, 8);
        uint64_t value = 0;
        for (uint32_t width : c.widths) value = elf_field(record, width);
        EXPECT_EQ(value, c.last);
        EXPECT_TRUE(elf_record_complete(r.ctx, record));
        EXPECT_TRUE(r.reported.messages.empty());
        // The record is read in one piece, whatever its fields take.
        EXPECT_EQ(position_of(r.input), 8);
    }
}

TEST(ElfContext, ShortRecordRaisesReadErrorForItsFirstMissingField) {
    struct short_case {
        const char* what;
        uint32_t size;
        std::vector<uint32_t> widths;
    };
    // One byte is left at offset 7.
    const short_case cases[] = {
        {"the first field", 4, {2, 2}},
        {"a field after one that arrived", 5, {1, 4}},
        {"a 64-bit field", 8, {8}},
        {"every field after the first missing one", 7, {1, 2, 4}},
    };
    for (const short_case& c : cases) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(eight_bytes);
        ASSERT_TRUE(elf_seek(r.ctx, 7));
        elf_record_bytes bytes;
        elf_record record = elf_read_record(r.ctx, bytes, c.size);
        for (uint32_t width : c.widths) elf_field(record, width);
        EXPECT_EQ(elf_field(record, 1), 0u);  // nothing after a missing field
        EXPECT_FALSE(elf_record_complete(r.ctx, record));
        // One warning, naming the offset where the input ran out.
        EXPECT_EQ(r.reported.transcript(),
                  "Warning: Bad file structure or read error (offset 8)\n");
    }
}

TEST(ElfContext, ReadU32IsARecordOfItsOwn) {
    elf_test_reader r(eight_bytes);
    r.ctx.big_endian = true;
    uint32_t value = 0;
    EXPECT_TRUE(elf_read_u32(r.ctx, value));
    EXPECT_EQ(value, 0x01020304u);
    ASSERT_TRUE(elf_seek(r.ctx, 6));
    EXPECT_FALSE(elf_read_u32(r.ctx, value));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(r.reported.transcript(), "Warning: Bad file structure or read error (offset 8)\n");
}

TEST(ElfContext, SeekRefusesOffsetsPastTheSignedRange) {
    elf_test_reader r(eight_bytes);
    ASSERT_TRUE(elf_seek(r.ctx, 5));
    EXPECT_EQ(position_of(r.input), 5);
    elf_record_bytes bytes;
    elf_record record = elf_read_record(r.ctx, bytes, 1);
    EXPECT_EQ(elf_u8(record), 0x06);
    for (uint64_t offset : {UINT64_MAX, UINT64_MAX - 1, uint64_t{INT64_MAX} + 1}) {
        SCOPED_TRACE(offset);
        EXPECT_FALSE(elf_seek(r.ctx, offset));
    }
    EXPECT_EQ(position_of(r.input), 6);  // a refused seek leaves the input alone
    {
        elf_position_guard guard(r.ctx);
        ASSERT_TRUE(elf_seek(r.ctx, 1));
    }
    EXPECT_EQ(position_of(r.input), 6);  // put back where it was
}

TEST(ElfContext, NullInputFailsEveryRead) {
    message_recorder reported;
    elf_context ctx;
    elf_init(ctx, nullptr, reported);
    EXPECT_EQ(ctx.image_size, 0u);
    EXPECT_FALSE(elf_seek(ctx, 0));
    uint32_t value;
    EXPECT_FALSE(elf_read_u32(ctx, value));
    EXPECT_EQ(reported.warnings().size(), 1u);
    elf_release(ctx);
}

TEST(ElfContext, WarningTexts) {
    struct text_case {
        int code;
        uint64_t a, b, c;
        const char* text;
    };
    // The text for code 3 depends on the value: 1 and 2 are known byte orders that do not fit the
    // machine, 0 and 7 are unknown. Code 17 prints b - 1 as the largest index, so 70000 gives
    // 69999, and leaves the bound out when b is 0. Code 19 prints c as an unsigned decimal.
    const text_case cases[] = {
        {1, 0, 0, 0, "Unknown ELF class 0 (should be 1 for 32-bit, 2 for 64-bit)"},
        {2, 40, 52, 0, "The ELF header entry size is invalid (40, expected 52)"},
        {3, 0, 0, 0, "Unknown ELF byte sex 0 (should be 1 for LSB, 2 for MSB)"},
        {3, 7, 0, 0, "Unknown ELF byte sex 7 (should be 1 for LSB, 2 for MSB)"},
        {3, 1, 0, 0, "Bad ELF byte sex 1 for the indicated machine"},
        {3, 2, 0, 0, "Bad ELF byte sex 2 for the indicated machine"},
        {4, 60, 56, 0, "PHT entry size is invalid: 60. Falling back to 56"},
        {5, 3, 0, 0, "The PHT table size or offset is invalid"},
        {6, 50, 40, 0, "The SHT entry size is invalid"},
        {7, 5, 100, 90, "SHT table size or offset is invalid"},
        {17, 5, 5, 0, "Section header string table index 5 is out of bounds (max 4)"},
        {17, 65535, 70000, 0, "Section header string table index 65535 is out of bounds (max 69999)"},
        {17, 3, 0, 0, "Section header string table index 3 is out of bounds"},
        {18, 0, 0, 0, "ELF file with PHT cannot be ET_REL"},
        {19, 4, UINT64_MAX, 0x123456789AB,
         "Bad file structure or read error (offset 1250999896491)"},
        {19, 8, UINT64_MAX, UINT64_MAX,
         "Bad file structure or read error (offset 18446744073709551615)"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[1024];
        int64_t n = elf_warning_text(buffer, sizeof buffer, c.code, c.a, c.b, c.c);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(n, static_cast<int64_t>(std::strlen(c.text)));
        // A null buffer of capacity 0 just measures: the same length comes back, not counting the
        // terminator.
        EXPECT_EQ(elf_warning_text(nullptr, 0, c.code, c.a, c.b, c.c), n);
    }
}

TEST(ElfContext, WarningTextIsCutToTheBuffer) {
    const std::string full = "Section header string table index 5 is out of bounds (max 4)";
    // Capacity counts the terminator. The text has 60 characters, so 61 is the first capacity to
    // hold it whole and 62 leaves a byte over; 10 keeps "Section h" and returns 9, and 1 gives an
    // empty string.
    for (int64_t capacity : {1, 10, 53, 54, 57, 61, 62}) {
        SCOPED_TRACE(capacity);
        char buffer[64];
        std::memset(buffer, 'Z', sizeof buffer);
        int64_t n = elf_warning_text(buffer, capacity, elf_warn_bad_shstrndx, 5, 5, 0);
        std::string expected = full.substr(0, static_cast<size_t>(capacity - 1));
        EXPECT_EQ(std::string(buffer), expected);
        EXPECT_EQ(n, static_cast<int64_t>(expected.size()));
        EXPECT_EQ(buffer[capacity], 'Z');
    }
}

TEST(ElfContext, UnknownWarningCodeIsInternalError) {
    // These lie just outside the codes whose texts are checked above: below 1, at both ends of the
    // gap between 7 and 17, and above 19.
    for (int code : {0, 8, 16, 20, 21}) {
        SCOPED_TRACE(code);
        char buffer[64];
        EXPECT_EQ(failure_message([&] { elf_warning_text(buffer, sizeof buffer, code, 0, 0, 0); }),
                  internal_error_message(20035));
    }
}

// The flag belongs to the session, so contexts of later members share it.
TEST(ElfContext, WarnSendsWarningsAndOnlyTheFirstReadError) {
    import_recorder imports;
    string_writer out;
    elf_session session(imports, out);
    message_recorder reported;
    elf_context first;
    elf_context second;
    first.session = second.session = &session;
    first.messages = second.messages = &reported;
    elf_warn(first, elf_warn_bad_class, 3, 0, 0);
    elf_warn(first, elf_warn_read_error, 4, UINT64_MAX, 10);
    elf_warn(first, elf_warn_read_error, 2, UINT64_MAX, 20);
    elf_warn(second, elf_warn_bad_shstrndx, 5, 5, 0);
    elf_warn(second, elf_warn_read_error, 8, UINT64_MAX, 30);
    EXPECT_TRUE(session.read_error_reported);
    EXPECT_EQ(reported.transcript(),
              "Warning: Unknown ELF class 3 (should be 1 for 32-bit, 2 for 64-bit)\n"
              "Warning: Bad file structure or read error (offset 10)\n"
              "Warning: Section header string table index 5 is out of bounds (max 4)\n");
}

TEST(ElfContext, WithoutASessionEveryReadErrorIsReported) {
    message_recorder reported;
    elf_context ctx;
    ctx.messages = &reported;
    elf_warn(ctx, elf_warn_read_error, 4, UINT64_MAX, 10);
    elf_warn(ctx, elf_warn_read_error, 2, UINT64_MAX, 20);
    EXPECT_EQ(reported.transcript(),
              "Warning: Bad file structure or read error (offset 10)\n"
              "Warning: Bad file structure or read error (offset 20)\n");
}

}  // namespace
