/*
 * Compares the whole text dump_prelink_marker writes for each base, leading and trailing newlines
 * included.
 */
#include "elfdump/dump_prelink.h"

#include <gtest/gtest.h>

#include "runtime/output_writer.h"

namespace {

TEST(DumpPrelinkTest, ImageBaseLine) {
    // Short bases are zero-padded to eight digits: 0x10 must print as 0x00000010.
    const struct {
        uint32_t base;
        const char* line;
    } cases[] = {
        {0xB0001000, "\nAndroid prelink image base: 0xB0001000\n"},
        {0x10, "\nAndroid prelink image base: 0x00000010\n"},
    };
    for (const auto& c : cases) {
        string_writer out;
        dump_prelink_marker(c.base, out);
        EXPECT_EQ(out.written, c.line);
    }
}

}  // namespace
