#include "archive/archive.h"

#include <gtest/gtest.h>

#include "runtime/failure.h"
#include "support/memory_input.h"

namespace {

TEST(ArchiveReadOrFail, ShortReadEndsTheRun) {
    linput_ptr input(linput_over_bytes("abc"));
    archive_context ctx{input.get(), "lib.a"};
    char buffer[8];
    try {
        archive_read_or_fail(ctx, buffer, 8);
        ADD_FAILURE() << "the run did not end";
    } catch (const run_failure& failure) {
        EXPECT_EQ(failure.message, "lib.a: Read attempt past file end");
        EXPECT_TRUE(failure.blank_line_after);
    }
}

}  // namespace
