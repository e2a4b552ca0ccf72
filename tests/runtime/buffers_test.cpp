#include "runtime/buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/error_text.h"
#include "support/run_failure.h"
#include "support/sanitizers.h"

namespace {

constexpr uint64_t max_u64 = ~uint64_t{0};

// Returns a std::string so that EXPECT_EQ compares characters. A grow_string that was never
// assigned reads as "", which the Assign test relies on.
std::string text_of(const grow_string& s) { return string_text(s); }

// ---- Allocation ----

TEST(BuffersAlloc, ZeroSizeIsNullWithoutError) {
    // The old code serves as a marker: null is the answer to both a zero size and a failure, and
    // only an unchanged code tells them apart.
    set_last_error_code(error_end_of_file);
    EXPECT_EQ(mem_alloc(0), nullptr);
    EXPECT_EQ(last_error_code(), error_end_of_file);
}

TEST(BuffersAlloc, NegativeSizeSetsEnomem) {
    // Both errno and the code are cleared first, so ENOMEM and error_system can come only from
    // this call.
    set_last_error_code(error_none);
    errno = 0;
    EXPECT_EQ(mem_alloc(-1), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(last_error_code(), error_system);
}

// A stale code survives a successful call, so callers may consult it only after a null result.
// Freeing null is accepted and does not touch the code either.
TEST(BuffersAlloc, SuccessLeavesTheOldCode) {
    set_last_error_code(error_disk_full);
    void* block = mem_alloc(32);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 32);
    mem_free(block);
    mem_free(nullptr);
    EXPECT_EQ(last_error_code(), error_disk_full);
}

TEST(BuffersAlloc, AllocatorFailureSetsCode) {
    // By default the sanitizer ends the process on such a request instead of returning null, so
    // there would be no failure to observe.
    if (address_sanitizer) GTEST_SKIP() << "the sanitizer's allocator aborts on huge requests";
    set_last_error_code(error_none);
    EXPECT_EQ(mem_alloc(int64_t{1} << 62), nullptr);
    EXPECT_EQ(last_error_code(), error_system);
    set_last_error_code(error_none);
    uint64_t capacity = 0;
    // With one-byte elements 2^62 bytes is still below the signed limit, so the request reaches
    // the allocator and its refusal sets the code. Capacity stays 0 because the record must keep
    // describing the block the caller still has.
    EXPECT_THROW(grow_storage(&capacity, nullptr, uint64_t{1} << 62, 1), allocation_failure);
    EXPECT_EQ(last_error_code(), error_system);
    EXPECT_EQ(capacity, 0u);
}

TEST(BuffersAlloc, FailureIsTheStandardException) {
    uint64_t capacity = 0;
    try {
        // One element of size 0 makes a request of 0 bytes, which is refused. Catching it as
        // std::bad_alloc shows that handlers for the standard type see allocation_failure too.
        grow_storage(&capacity, nullptr, 1, 0);  // no bytes to hold anything
        FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
}

// ---- The growth rule ----

struct growth_case {
    const char* what;
    uint64_t capacity;
    uint64_t need;
    uint64_t element_size;
    // Expected capacity in elements, which also sets how much of the block is filled. The refused
    // cases leave it 0 and do not read it.
    uint64_t new_capacity;
};

// The new capacity is the larger of twice the old one and need: 4 with need 5 gives 8, 4 with need
// 20 gives 20. When the doubled size does not fit in 64 bits, need alone is used: 2^62 + 1 doubled
// is 2^63 + 2 elements, or 2^64 + 4 bytes at size 2, so the result is 8.
TEST(BuffersGrowStorage, CapacityFollowsTheRule) {
    const growth_case cases[] = {
        {"doubles", 4, 5, 16, 8},
        {"more than double is taken as asked", 4, 20, 16, 20},
        {"exactly double", 4, 8, 16, 8},
        {"from nothing", 0, 1, 1, 1},
        {"from nothing, many", 0, 100, 24, 100},
        // Doubling would overflow the byte size but need alone fits.
        {"doubled byte size overflows", (uint64_t{1} << 62) + 1, 8, 2, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t capacity = c.capacity;
        // A null old block lets the capacity be any number, even 2^62 + 1, without a block of that
        // size having to exist.
        void* data = grow_storage(&capacity, nullptr, c.need, c.element_size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(capacity, c.new_capacity);
        // Writing the whole block lets a sanitizer build show an allocation smaller than the
        // reported capacity.
        std::memset(data, 0, c.new_capacity * c.element_size);
        mem_free(data);
    }
}

// These sizes are rejected before the allocator is called, so the code stays error_none. The limit
// itself is refused: 2^63 - 1 bytes throws here, while 2^63 - 2 in the next test gets as far as
// realloc. In the saturated row, 2^63 doubled is held at 2^64 - 1; that does not overflow at one
// byte each, so need 1 is not tried and the signed limit refuses it.
TEST(BuffersGrowStorage, RefusedSizesThrowWithoutAsking) {
    const growth_case cases[] = {
        {"need overflows the byte size", 0, uint64_t{1} << 62, 16, 0},
        {"both double and need overflow", uint64_t{1} << 62, (uint64_t{1} << 62) + 1, 8, 0},
        {"byte size at the signed limit", 0, (uint64_t{1} << 63) - 1, 1, 0},
        {"byte size past the signed limit", 0, uint64_t{1} << 62, 2, 0},
        {"saturated double of one-byte elements", uint64_t{1} << 63, 1, 1, 0},
        {"zero need and capacity", 0, 0, 8, 0},
        {"zero element size", 0, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_last_error_code(error_none);
        uint64_t capacity = c.capacity;
        EXPECT_THROW(grow_storage(&capacity, nullptr, c.need, c.element_size), allocation_failure);
        // The record must be untouched after a throw, since its owner goes on using the old block
        // and capacity.
        EXPECT_EQ(capacity, c.capacity);
        EXPECT_EQ(last_error_code(), error_none);
    }
}

TEST(BuffersGrowStorage, ReallocFailureSetsCode) {
    if (address_sanitizer) GTEST_SKIP() << "the sanitizer's allocator aborts on huge requests";
    set_last_error_code(error_none);
    uint64_t capacity = 0;
    // The largest byte size that passes the checks, one below the refused limit. The failure
    // therefore comes from realloc, which is why the code is error_system here and error_none in
    // the test above.
    EXPECT_THROW(grow_storage(&capacity, nullptr, (uint64_t{1} << 63) - 2, 1), allocation_failure);
    EXPECT_EQ(capacity, 0u);
    EXPECT_EQ(last_error_code(), error_system);
}

TEST(BuffersGrowStorage, ZeroByteRequestLeavesTheBlockToItsOwner) {
    // The array still frees its block afterwards; a double free would show
    // under the sanitizer build.
    grow_array<char> a;
    array_reserve(a, 4);
    // realloc with a size of 0 may free the old block, which would leave a.data dangling for the
    // array's destructor. The request has to be refused before that call.
    EXPECT_THROW(grow_storage(&a.capacity, a.data, 4, 0), allocation_failure);
    EXPECT_EQ(a.capacity, 4u);
}

TEST(BuffersGrowStorage, KeepsContentsAndNeverShrinks) {
    struct item { uint64_t a, b; };
    static_assert(sizeof(item) == 16, "16-byte elements");
    grow_array<item> a;
    for (uint64_t i = 0; i < 5; ++i) {
        // array_reserve only makes room and leaves count alone, so the next line raises it. The
        // needs 1, 2, 3 and 5 are the ones that grow the block; need 4 already fits.
        array_reserve(a, a.count + 1);
        a.data[a.count++] = item{i, ~i};
    }
    EXPECT_EQ(a.count, 5u);
    EXPECT_EQ(a.capacity, 8u);  // 1, 2, 4, 8
    for (uint64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a.data[i].a, i);
        EXPECT_EQ(a.data[i].b, ~i);
    }
    // A need below the current capacity is no request to shrink: the block stays at 8 elements.
    array_reserve(a, 3);
    EXPECT_EQ(a.capacity, 8u);
}

TEST(BuffersGrowStorage, NullRecordIsInternalError) {
    // A null capacity pointer is a caller's mistake, not a lack of memory, so it ends in an
    // internal error rather than allocation_failure.
    EXPECT_EQ(failure_message([] { grow_storage(nullptr, nullptr, 1, 1); }),
              internal_error_message(2676));
}

TEST(BuffersArray, ResizeZeroFillsEveryAddedElement) {
    struct item { uint64_t a, b, c; };
    static_assert(sizeof(item) == 24, "24-byte elements");
    grow_array<item> a;
    array_resize(a, 3);
    ASSERT_EQ(a.count, 3u);
    // Nonzero values in every field make leftovers visible later: element 1 holds {2, 3, 4} and
    // element 2 holds {3, 4, 5} when the array is cut.
    for (uint64_t i = 0; i < 3; ++i) a.data[i] = item{i + 1, i + 2, i + 3};
    uint64_t capacity = a.capacity;
    // Cutting lowers count and keeps the block, so the old values may still lie past the end. The
    // zero fill therefore has to happen on growth, even when no new storage is needed.
    array_resize(a, 1);
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(a.capacity, capacity);
    EXPECT_EQ(a.data[0].a, 1u);
    // Growing again must not bring back the elements cut before.
    array_resize(a, 3);
    for (uint64_t i = 1; i < 3; ++i) {
        EXPECT_EQ(a.data[i].a, 0u);
        EXPECT_EQ(a.data[i].c, 0u);
    }
}

TEST(BuffersArray, MoveHandsOverAndEmptiesTheSource) {
    grow_string s;
    string_assign(s, "abc", 3);
    grow_string t(std::move(s));
    // The source must give up its pointer, or both destructors would free the same block. The
    // count of 4 below is "abc" plus its terminator.
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(text_of(t), "abc");
    EXPECT_EQ(t.count, 4u);
}

// ---- Strings ----

TEST(BuffersString, Assign) {
    grow_string s;
    EXPECT_EQ(text_of(s), "");
    // The length bounds what is taken, so the source needs no terminator at that point: 5 of
    // "hello world" stores "hello" and a count of 6.
    char* data = string_assign(s, "hello world", 5);
    EXPECT_EQ(data, s.data);
    EXPECT_EQ(s.count, 6u);
    EXPECT_EQ(text_of(s), "hello");

    // An empty text still stores its terminator, which makes count 1 rather than 0.
    string_assign(s, "", 0);
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(text_of(s), "");
}

TEST(BuffersString, OwnTextAsSource) {
    grow_string s;
    string_assign(s, "abcdabcd", 8);
    // Source and destination share a block here: bytes 2 to 4 move to 0 to 2 and overlap at index
    // 2. The source must also stay valid if the string is emptied or its storage changed along the
    // way.
    string_assign(s, s.data + 2, 3);
    EXPECT_EQ(text_of(s), "cda");
}

TEST(BuffersString, WidePushUnit) {
    grow_wstring w;
    // Follows the same rule as the narrow string, with count in 16-bit units, not bytes, and a
    // zero unit as terminator.
    wstring_push_unit(w, u'\x263A');
    EXPECT_EQ(w.count, 2u);
    EXPECT_EQ(w.data[0], u'\x263A');
    EXPECT_EQ(w.data[1], 0);
    wstring_push_unit(w, u'b');
    EXPECT_EQ(w.count, 3u);
    EXPECT_EQ(w.data[1], u'b');
    EXPECT_EQ(w.data[2], 0);
}

TEST(BuffersString, NegativeLengthIsInternalError) {
    // A length of -1 does not mean "measure the text"; it is refused like other broken
    // preconditions.
    EXPECT_EQ(failure_message([] { grow_string s; string_assign(s, "a", -1); }),
              internal_error_message(1225));
}

// ---- Bounded copies ----

enum class copy_op { copy, copy_end, append };

// One call of a bounded copy. The initial text is placed in the buffer first and affects the
// result only for append.
struct bounded_case {
    const char* what;
    copy_op op;
    const char* initial;  // text already in the destination
    const char* src;
    // Size of the whole destination, terminator included, so at most size - 1 characters are kept.
    // For append it also covers the text already there.
    int64_t size;
    const char* expected;
    int64_t returned;  // offset of the returned pointer from the destination
};

// The three functions take the same arguments, which lets one table and one loop cover them all.
char* run_copy(copy_op op, char* dest, const char* src, int64_t size) {
    switch (op) {
    case copy_op::copy: return copy_bounded(dest, src, size);
    case copy_op::copy_end: return copy_bounded_end(dest, src, size);
    case copy_op::append: return append_bounded(dest, src, size);
    }
    return nullptr;
}

// With size 4, "abcdef" is cut to "abc" and a terminator. The end variant returns a pointer to
// that terminator, offset 3, where the next piece could go; the other two return the destination.
// Appending "xyz" to "ab" has room for one character, and to "abc" for none, which is still no
// error because the terminator lies inside the size.
TEST(BuffersBounded, CopiesCutSilentlyInsideTheBuffer) {
    const bounded_case cases[] = {
        {"copy cut", copy_op::copy, "", "abcdef", 4, "abc", 0},
        {"copy fits", copy_op::copy, "", "ab", 4, "ab", 0},
        {"copy exactly fills", copy_op::copy, "", "abc", 4, "abc", 0},
        {"copy into one byte", copy_op::copy, "", "abc", 1, "", 0},
        {"copy end cut", copy_op::copy_end, "", "abcdef", 4, "abc", 3},
        {"copy end fits", copy_op::copy_end, "", "ab", 8, "ab", 2},
        {"copy end of empty", copy_op::copy_end, "", "", 8, "", 0},
        {"append cut", copy_op::append, "ab", "xyz", 4, "abx", 0},
        {"append fits", copy_op::append, "a", "b", 8, "ab", 0},
        {"append to empty", copy_op::append, "", "xyz", 4, "xyz", 0},
        {"append to a full text", copy_op::append, "abc", "xyz", 4, "abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[16];
        // The filler makes a write past the permitted size visible in the loop below.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.initial);
        char* result = run_copy(c.op, buffer, c.src, c.size);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(result - buffer, c.returned);
        // Nothing past the destination's size (or the text put there) changes.
        size_t untouched = std::max(static_cast<size_t>(c.size), std::strlen(c.initial) + 1);
        for (size_t i = untouched; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
    }
}

// Size 0 leaves no byte for the terminator and is error 520, the same number as a buffer with no
// terminator inside its size. A negative size is told apart as 1225, as in string_assign.
TEST(BuffersBounded, NoRoomIsInternalError) {
    struct error_case {
        const char* what;
        copy_op op;
        int64_t size;
        int number;
    };
    const error_case cases[] = {
        {"copy size 0", copy_op::copy, 0, 520},
        {"copy size -1", copy_op::copy, -1, 1225},
        {"copy end size 0", copy_op::copy_end, 0, 520},
        {"copy end size -1", copy_op::copy_end, -1, 1225},
        {"append size 0", copy_op::append, 0, 520},
        {"append size -1", copy_op::append, -1, 1225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[4] = "";
        EXPECT_EQ(failure_message([&] { run_copy(c.op, buffer, "x", c.size); }),
                  internal_error_message(c.number));
    }
}

TEST(BuffersBounded, AppendToAFullBufferIsInternalError) {
    // No terminator inside the first 4 bytes: the text fills the buffer.
    char buffer[8] = "abcd";
    EXPECT_EQ(failure_message([&] { append_bounded(buffer, "x", 4); }), internal_error_message(520));
}

// ---- LEB128 ----

struct leb128_case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Width in bits of the stored number. It fixes both the accepted range and how many bytes are
    // written.
    int width;
    bool is_signed;
    bool ok;
    uint64_t value;     // low width bits are compared
    // Bytes the cursor moves. It is 0 for each failing case, since a failed read leaves the cursor
    // where it was.
    size_t consumed;
};

// Reads back just the width's bytes and zero-extends them, so signed results compare as bit
// patterns: -128 stored in 16 bits comes back as 0xFF80.
uint64_t stored_value(const uint8_t* dest, int width) {
    uint64_t v64 = 0;
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    switch (width) {
    case 16: std::memcpy(&v16, dest, 2); return v16;
    case 32: std::memcpy(&v32, dest, 4); return v32;
    default: std::memcpy(&v64, dest, 8); return v64;
    }
}

uint64_t low_bits(uint64_t value, int width) {
    // Shifting a 64-bit value by 64 is undefined, so the full width skips the mask.
    return width == 64 ? value : value & ((uint64_t{1} << width) - 1);
}

// Each byte carries seven bits, lowest first: 80 01 is 0 + (1 << 7) = 128. In signed numbers bit 6
// of the last byte is the sign, so 40 is -64. A 32-bit number has four bits left in its fifth
// byte: 0F fits and 10 does not. Signed input must repeat the sign in the spare bits: 78 gives the
// minimum, but 08 is too big and 77 too small.
TEST(BuffersLeb128, Table) {
    const uint64_t int64_min = uint64_t{1} << 63;
    // Nine bytes carry 63 bits, so the tenth supplies only bit 63: 01 gives the unsigned maximum
    // and 02 is out of range. The helper takes its vector by value, leaving this one unchanged for
    // the next row.
    const std::vector<uint8_t> nines(9, 0xFF);
    auto with = [](std::vector<uint8_t> v, uint8_t last) { v.push_back(last); return v; };
    const leb128_case cases[] = {
        {"unsigned 128", {0x80, 0x01}, 32, false, true, 128, 2},
        {"signed -1", {0x7F}, 32, true, true, static_cast<uint64_t>(-1), 1},
        {"signed 16 -128", {0x80, 0x7F}, 16, true, true, static_cast<uint64_t>(-128), 2},
        {"unsigned 32 fifth byte uses bit 4", {0x80, 0x80, 0x80, 0x80, 0x10}, 32, false, false, 0, 0},
        {"lone continuation byte", {0x80}, 32, false, false, 0, 0},
        {"empty", {}, 64, false, false, 0, 0},
        {"stops at the last byte", {0x02, 0x05}, 32, false, true, 2, 1},
        {"unsigned 7F is positive", {0x7F}, 32, false, true, 0x7F, 1},
        {"signed 3F is positive", {0x3F}, 16, true, true, 0x3F, 1},
        {"signed 40 is -64", {0x40}, 64, true, true, static_cast<uint64_t>(-64), 1},
        {"unsigned 32 max", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 32, false, true, 0xFFFFFFFFu, 5},
        {"unsigned 32 high bit", {0x80, 0x80, 0x80, 0x80, 0x08}, 32, false, true, 0x80000000u, 5},
        {"unsigned 32 six bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 32, false, false, 0, 0},
        {"unsigned 16 max", {0xFF, 0xFF, 0x03}, 16, false, true, 0xFFFF, 3},
        {"unsigned 16 too big", {0xFF, 0xFF, 0x07}, 16, false, false, 0, 0},
        {"unsigned 64 max", with(nines, 0x01), 64, false, true, max_u64, 10},
        {"unsigned 64 too big", with(nines, 0x02), 64, false, false, 0, 0},
        {"unsigned 64 eleven bytes", with(with(nines, 0x80), 0x00), 64, false, false, 0, 0},
        {"signed 16 min", {0x80, 0x80, 0x7E}, 16, true, true, 0x8000, 3},
        {"signed 16 max", {0xFF, 0xFF, 0x01}, 16, true, true, 0x7FFF, 3},
        {"signed 16 too big", {0x80, 0x80, 0x02}, 16, true, false, 0, 0},
        {"signed 32 min", {0x80, 0x80, 0x80, 0x80, 0x78}, 32, true, true, 0x80000000u, 5},
        {"signed 32 -1 in five bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 32, true, true, 0xFFFFFFFFu, 5},
        {"signed 32 too big", {0x80, 0x80, 0x80, 0x80, 0x08}, 32, true, false, 0, 0},
        {"signed 32 too small", {0xFF, 0xFF, 0xFF, 0xFF, 0x77}, 32, true, false, 0, 0},
        {"signed 64 min", with(std::vector<uint8_t>(9, 0x80), 0x7F), 64, true, true, int64_min, 10},
        {"signed 64 max", with(nines, 0x00), 64, true, true, int64_min - 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t dest[8];
        // The pattern shows which bytes were written: exactly width / 8 on success and none on
        // failure.
        std::memset(dest, 0xAA, sizeof dest);
        const uint8_t* begin = c.bytes.data();
        const uint8_t* cursor = begin;
        bool ok = read_leb128(dest, c.width, c.is_signed, &cursor, begin + c.bytes.size());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(static_cast<size_t>(cursor - begin), c.consumed);
        size_t stored = c.ok ? static_cast<size_t>(c.width / 8) : 0;
        if (c.ok) {
            EXPECT_EQ(stored_value(dest, c.width), low_bits(c.value, c.width));
        }
        for (size_t i = stored; i < sizeof dest; ++i) EXPECT_EQ(dest[i], 0xAA) << "byte " << i;
    }
}

TEST(BuffersLeb128, EndBoundsTheRead) {
    // The number goes on past end; the byte beyond must not be read.
    const uint8_t bytes[] = {0x80, 0x80, 0x01};
    const uint8_t* cursor = bytes;
    // A null destination decodes and moves the cursor without storing. The end stops before the
    // final byte, so the read fails with the cursor in place, and the same cursor then succeeds
    // with a longer range.
    EXPECT_FALSE(read_leb128(nullptr, 64, false, &cursor, bytes + 2));
    EXPECT_EQ(cursor, bytes);
    EXPECT_TRUE(read_leb128(nullptr, 64, false, &cursor, bytes + 3));
    EXPECT_EQ(cursor, bytes + 3);
}

TEST(BuffersLeb128, OtherWidthWithDestinationIsInternalError) {
    EXPECT_EQ(failure_message([] {
                  const uint8_t bytes[] = {0x05};
                  const uint8_t* cursor = bytes;
                  uint64_t value = 0;
                  // The value 5 would fit in 8 bits; it is the width that is refused, because
                  // there is a destination to store to.
                  read_leb128(&value, 8, false, &cursor, bytes + 1);
              }),
              internal_error_message(1187));
    // Without a destination nothing is stored, so any width reads.
    const uint8_t bytes[] = {0x05};
    const uint8_t* cursor = bytes;
    EXPECT_TRUE(read_leb128(nullptr, 8, false, &cursor, bytes + 1));
}

}  // namespace
