#include "runtime/held_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/error_text.h"
#include "support/memory_input.h"

namespace {

std::string held_text(const held_bytes& held) {
    return std::string(reinterpret_cast<const char*>(held.data()), static_cast<size_t>(held.size()));
}

TEST(HeldBytes, ReadsExactlyWhatTheInputHoldsFromItsPosition) {
    linput_ptr input(linput_over_bytes("0123456789"));
    held_bytes held;
    linput_seek(input.get(), 2, seek_set);
    ASSERT_TRUE(held_read_exact(held, input.get(), 8));
    EXPECT_EQ(held_text(held), "23456789");
    linput_seek(input.get(), 0, seek_set);
    ASSERT_TRUE(held_read_exact(held, input.get(), 3));
    EXPECT_EQ(held_text(held), "012");
}

// A size beyond the input's end, as a hostile member header claims it, is
// refused before anything is allocated for it: a terabyte must not be
// asked of the system.
TEST(HeldBytes, RefusesASizePastTheEndBeforeAllocating) {
    linput_ptr input(linput_over_bytes("0123456789"));
    held_bytes held;
    for (int64_t n : {int64_t{11}, int64_t{1} << 40, int64_t{-1}}) {
        SCOPED_TRACE(n);
        set_last_error_code(0);
        EXPECT_FALSE(held_read_exact(held, input.get(), n));
        EXPECT_EQ(last_error_code(), error_end_of_file);
        EXPECT_EQ(held.data(), nullptr);
    }
}

}  // namespace
