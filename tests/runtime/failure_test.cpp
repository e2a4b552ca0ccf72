/*
 * Runs code that should end a run and compares the thrown run_failure's message and blank-line
 * flag with a table of cases. Calls that should pass are held to throwing nothing.
 */
#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/format.h"

namespace {

run_failure failure_of(const std::function<void()>& code) {
    try {
        code();
    } catch (const run_failure& failure) {
        return failure;
    }
    // Reached only when code returned normally. ADD_FAILURE does not throw, so the empty failure
    // goes back and the remaining cases still run.
    ADD_FAILURE() << "the run did not end";
    return {};
}

TEST(FailureTest, EndsTheRunWithItsMessageAndLayout) {
    struct failure_case {
        const char* what;
        std::function<void()> code;
        std::string message;
        bool blank_line_after;
    };
    // The limit of 10239 characters holds for the whole message, not for the argument: "Can't open
    // file " takes 16 of them, so 10223 of the 20000 x's remain.
    const failure_case cases[] = {
        {"a form with a blank line", [] { fatal_error(fatal::cannot_open, "in.lib"); },
         "Can't open file in.lib", true},
        {"two arguments", [] { fatal_error(fatal::output_not_written, "a.idt", "Disk full"); },
         "Could not write output file a.idt: Disk full", true},
        {"a form without", [] { fatal_error(fatal::walk_bad_header); }, "bad archive", false},
        {"long message is cut",
         [] { fatal_error(fatal::cannot_open, std::string(20000, 'x').c_str()); },
         "Can't open file " + std::string(10239 - 16, 'x'), true},
        {"internal error", [] { raise_internal_error(internal_empty_destination); },
         "Oops! internal error 520 occurred.", false},
        {"negative size", [] { check_size(-1); }, "Oops! internal error 1225 occurred.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const run_failure failure = failure_of(c.code);
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.blank_line_after, c.blank_line_after);
    }
}

TEST(FailureTest, SizesThatAreNotNegativePass) {
    EXPECT_NO_THROW(check_size(0));
    EXPECT_NO_THROW(check_size(INT64_MAX));
}

}  // namespace
