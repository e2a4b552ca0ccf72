/*
 * Runs code that should end the run and compares the message in the run_failure it throws; sizes
 * of zero and above must pass without a throw.
 */
#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/format.h"

namespace {

// Code that returns normally records a test failure and yields an empty string, so the caller's
// comparison still runs.
std::string failure_of(const std::function<void()>& code) {
    try {
        code();
    } catch (const run_failure& failure) {
        return failure.message;
    }
    ADD_FAILURE() << "the run did not end";
    return {};
}

TEST(FailureTest, EndsTheRunWithItsMessage) {
    struct failure_case {
        const char* what;
        std::function<void()> code;
        std::string message;
    };
    // In the long case 10239 of the 20000 characters survive; the size -1 stands for the sizes
    // that check_size refuses.
    const failure_case cases[] = {
        {"fatal error keeps its line end", [] { fatal_error("Can't open file %s\n", "in.lib"); },
         "Can't open file in.lib\n"},
        {"long message is cut", [] { fatal_error("%s", std::string(20000, 'x').c_str()); },
         std::string(10239, 'x')},
        {"internal error", [] { raise_internal_error(internal_empty_destination); },
         "Oops! internal error 520 occurred."},
        {"negative size", [] { check_size(-1); }, "Oops! internal error 1225 occurred."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure_of(c.code), c.message);
    }
}

TEST(FailureTest, SizesThatAreNotNegativePass) {
    EXPECT_NO_THROW(check_size(0));
    EXPECT_NO_THROW(check_size(INT64_MAX));
}

}  // namespace
