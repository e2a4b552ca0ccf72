#include "runtime/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The values 1 to 8 make the byte order visible in a result. After them come "hi" with its
// terminator at offsets 8 to 10 and an 'x' that has none.
const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 'h', 'i', 0, 'x'};

TEST(ByteReader, ReadsBothByteOrders) {
    byte_reader little = make_reader(bytes, sizeof bytes);
    EXPECT_EQ(reader_u16(little), 0x0201);
    EXPECT_EQ(reader_u32(little), 0x06050403u);
    byte_reader big = make_reader(bytes, sizeof bytes, true);
    EXPECT_EQ(reader_u32(big), 0x01020304u);
    EXPECT_FALSE(big.failed);
}

// Every width the ELF classes use (1 to 8 bytes), in both byte orders.
TEST(ByteReader, FieldsOfAnyWidth) {
    struct width_case {
        int width;
        uint64_t little, big;
    };
    const width_case cases[] = {
        {1, 0x01, 0x01},
        {3, 0x030201, 0x010203},
        {5, 0x0504030201, 0x0102030405},
        {8, 0x0807060504030201u, 0x0102030405060708u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        byte_reader little = make_reader(bytes, sizeof bytes);
        byte_reader big = make_reader(bytes, sizeof bytes, true);
        EXPECT_EQ(reader_uint(little, c.width), c.little);
        EXPECT_EQ(reader_uint(big, c.width), c.big);
        EXPECT_EQ(little.pos, c.width);
    }
    // Seven bytes cannot fill an eight-byte field. The result is 0, not a number made from the
    // bytes that exist.
    byte_reader short_one = make_reader(bytes, 7);
    EXPECT_EQ(reader_uint(short_one, 8), 0u);
    EXPECT_TRUE(short_one.failed);
}

TEST(ByteReader, Uleb128StaysAtANumberThatDoesNotDecode) {
    struct leb_case {
        std::vector<uint8_t> bytes;
        bool decoded;
        uint64_t value;
        // Expected position afterwards; it is 0 for a number that is cut off or too large, even
        // though several bytes had to be examined.
        int64_t pos;
    };
    const leb_case cases[] = {
        {{0x7F}, true, 127, 1},
        {{0x80, 0x01, 0xAA}, true, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true, ~uint64_t{0}, 10},
        {{0x80, 0x80}, false, 0, 0},  // cut off
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, false, 0, 0},  // past 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        byte_reader r = make_reader(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        uint64_t value = 0;
        EXPECT_EQ(reader_uleb128(r, value), c.decoded);
        EXPECT_EQ(r.failed, !c.decoded);
        EXPECT_EQ(r.pos, c.pos);
        if (c.decoded) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ByteReader, FirstFailureSticks) {
    byte_reader r = make_reader(bytes, 3);
    EXPECT_EQ(reader_u32(r), 0u);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(reader_u8(r), 0u);  // even though one byte would fit
    EXPECT_EQ(r.pos, 0);
}

TEST(ByteReader, HostileCountsNeverWrap) {
    byte_reader r = make_reader(bytes, sizeof bytes);
    // Starting at 4 makes a check of the form position + count overflow for the largest count.
    // Comparing the count with the bytes that remain does not.
    reader_skip(r, 4);
    EXPECT_FALSE(reader_has(r, std::numeric_limits<int64_t>::max()));
    EXPECT_FALSE(reader_has(r, -1));
    byte_reader part = reader_take(r, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(part.failed);
    EXPECT_TRUE(r.failed);
    byte_reader s = make_reader(bytes, sizeof bytes);
    // One past the size is out of range for a seek.
    EXPECT_FALSE(reader_seek(s, static_cast<int64_t>(sizeof bytes) + 1));
}

TEST(ByteReader, TakeBoundsTheSubReader) {
    byte_reader r = make_reader(bytes, sizeof bytes);
    // The outer reader moves past the two bytes at once, and the part has its own position and
    // flag. Overrunning the part therefore leaves the outer reader usable.
    byte_reader part = reader_take(r, 2);
    EXPECT_EQ(reader_u16(part), 0x0201);
    EXPECT_EQ(reader_u8(part), 0u);
    EXPECT_TRUE(part.failed);
    EXPECT_EQ(reader_u8(r), 0x03);  // the outer reader goes on after the part
}

TEST(ByteReader, CStringNeedsItsTerminatorInside) {
    byte_reader r = make_reader(bytes, sizeof bytes);
    // Offset 8 is the 'h'. Reading "hi" also consumes its terminator, so the second call starts at
    // the 'x'.
    reader_seek(r, 8);
    std::string_view text;
    ASSERT_TRUE(reader_cstring(r, text));
    EXPECT_EQ(text, "hi");
    EXPECT_FALSE(reader_cstring(r, text));  // "x" has no terminator
    EXPECT_TRUE(r.failed);
}

}  // namespace
