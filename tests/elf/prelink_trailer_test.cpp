/*
 * Checks the reader of an eight-byte trailer, a 32-bit base followed by a four-character marker at
 * the very end of an image: it must follow the image's byte order, leave the input position alone
 * and report no message.
 */
#include "elf/prelink_trailer.h"

#include <gtest/gtest.h>

#include <string>

#include "elf/elf_image_builder.h"
#include "runtime/input_file.h"

namespace {

TEST(PrelinkTrailer, ReadsTheBaseBeforeTheMarker) {
    struct prelink_case {
        const char* what;
        std::string image;
        bool big_endian;
        bool found;
        uint32_t base;
    };
    const std::string body(60, 'e');
    // The explicit length 8 keeps the leading NUL, at which a conversion from a plain C string
    // would stop. The base bytes 00 10 00 B0 read as 0xB0001000 little-endian and 0x001000B0
    // big-endian.
    const std::string trailer("\x00\x10\x00\xB0PRE ", 8);
    const prelink_case cases[] = {
        {"little-endian", body + trailer, false, true, 0xB0001000},
        {"big-endian", body + trailer, true, true, 0x001000B0},
        {"marker with a NUL for the blank", body + std::string("\x00\x10\x00\xB0PRE\0", 8), false,
         false, 0},
        {"lower-case marker", body + std::string("\x00\x10\x00\xB0pre ", 8), false, false, 0},
        {"marker not at the very end", body + trailer + "x", false, false, 0},
        {"no marker", body, false, false, 0},
        {"an image of exactly the trailer", trailer, false, true, 0xB0001000},
        {"marker without room for the base", "PRE ", false, false, 0},
        {"empty image", "", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(c.image);
        r.ctx.big_endian = c.big_endian;
        const int64_t parked = 2;
        linput_seek(r.input, parked, seek_set);
        uint32_t base = 0;
        EXPECT_EQ(elf_read_prelink_base(r.ctx, base), c.found);
        if (c.found) {
            EXPECT_EQ(base, c.base);
        }
        EXPECT_EQ(linput_seek(r.input, 0, seek_cur), parked);
        EXPECT_TRUE(r.reported.messages.empty());
    }
}

}  // namespace
