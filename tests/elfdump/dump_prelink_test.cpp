/*
 * Runs the prelink marker dump over in-memory files and compares the printed text exactly. Each
 * table row gives the file bytes, where the image starts in them and the byte order; the loop
 * builds a fresh context from the row. A row that expects an empty string demands that nothing is
 * printed. The input's read position must also survive the call.
 */
#include "elfdump/dump_prelink.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/input_file.h"
#include "runtime/output_writer.h"
#include "support/memory_input.h"

namespace {

void ignore_warning(elf_context&, int, uint64_t, uint64_t, uint64_t) {}

TEST(DumpPrelinkTest, Trailer) {
    struct prelink_case {
        const char* what;
        std::string file;
        uint64_t image_start;
        bool big_endian;
        std::string expected;
    };
    const std::string body(60, 'e');
    // The explicit length 8 is needed because the first byte is NUL, which would otherwise end the
    // string at once. Bytes 00 10 00 B0 read as 0xB0001000 in little-endian order and 0x001000B0
    // in big-endian.
    const std::string trailer("\x00\x10\x00\xB0PRE ", 8);
    const prelink_case cases[] = {
        {"little-endian", body + trailer, 0, false,
         "\nAndroid prelink image base: 0xB0001000\n"},
        {"big-endian", body + trailer, 0, true, "\nAndroid prelink image base: 0x001000B0\n"},
        {"image inside a larger file", std::string(30, 'z') + body + trailer, 30, false,
         "\nAndroid prelink image base: 0xB0001000\n"},
        {"marker with a NUL for the blank", body + std::string("\x00\x10\x00\xB0PRE\0", 8), 0,
         false, ""},
        {"lower-case marker", body + std::string("\x00\x10\x00\xB0pre ", 8), 0, false, ""},
        {"marker not at the very end", body + trailer + "x", 0, false, ""},
        {"no marker", body, 0, false, ""},
        {"an image of exactly the trailer", trailer, 0, false,
         "\nAndroid prelink image base: 0xB0001000\n"},
        {"marker without room for the base", std::string(30, 'z') + "PRE ", 30, false, ""},
        {"empty image", "", 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        linput* input = linput_over_bytes(c.file);
        elf_context ctx;
        ctx.input = input;
        ctx.image_start = c.image_start;
        // The end is an offset in the whole file, not a length: with 30 leading bytes, the 68-byte
        // image spans 30 to 98.
        ctx.image_end = static_cast<uint64_t>(linput_size(input));
        ctx.warning = ignore_warning;
        ctx.big_endian = c.big_endian;
        // Two past the image start differs from both 0 and the start itself, so a dump that
        // rewinds to either is caught. For the empty image this lies past the end.
        int64_t parked = static_cast<int64_t>(c.image_start) + 2;
        linput_seek(input, parked, seek_set);
        string_writer out;
        dump_prelink_marker(ctx, out);
        EXPECT_EQ(out.written, c.expected);
        EXPECT_EQ(linput_seek(input, 0, seek_cur), parked);
        linput_close(input);
    }
}

}  // namespace
