#include "archive/ar_fields.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct field_case {
    const char* what;
    const char* field;
    int64_t decimal;      // archive_decimal_field, wrapping
    int64_t aix_offset;   // archive_aix_offset, saturating
    int32_t int32_field;  // archive_int32_field
};

// Hostile fields must give some number, never undefined behaviour, and
// the saturating readers must not wrap back onto small offsets.
const field_case field_cases[] = {
    {"plain digits", "1234", 1234, 1234, 1234},
    {"blanks, a sign, a stop at a non-digit", "  -42x7", -42, -42, -42},
    {"plus sign", "+7", 7, 7, 7},
    {"no digits", "    ", 0, 0, 0},
    {"past 32 bits", "4294967296", 4294967296, 4294967296, INT32_MAX},
    {"below 32 bits", "-4294967296", -4294967296, -4294967296, INT32_MIN},
    {"20 digits wrap, or saturate", "18446744073709551616", 0, INT64_MAX, 0},
    {"20 negative digits saturate low", "-18446744073709551617", -1, INT64_MIN, -1},
};

TEST(ArFields, NumbersOfHostileFields) {
    for (const field_case& c : field_cases) {
        SCOPED_TRACE(c.what);
        const size_t width = std::strlen(c.field);
        EXPECT_EQ(archive_decimal_field(c.field, width), c.decimal);
        EXPECT_EQ(archive_aix_offset(c.field, width), c.aix_offset);
        EXPECT_EQ(archive_int32_field(c.field, width), c.int32_field);
    }
}

TEST(ArFields, SizeFieldReadsTenBytesAtMost) {
    EXPECT_EQ(archive_size_field("0000001234` "), 1234);
    EXPECT_EQ(archive_size_field("12        `\n"), 12);
    EXPECT_EQ(archive_size_field("99999999999"), 9999999999);
    EXPECT_EQ(archive_size_field("  -5      `\n"), -5);
    EXPECT_EQ(archive_decimal_field("777", 3, 8), 511);
}

}  // namespace
