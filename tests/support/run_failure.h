// Fatal and internal errors end a run by throwing run_failure, which the
// top of the run prints as "Error: <message>\n". Tests catch it in
// process and compare the message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/failure.h"

// The message the code ended its run with; a test failure, and "", when
// it returned normally instead.
inline std::string failure_message(const std::function<void()>& code) {
    try {
        code();
    } catch (const run_failure& failure) {
        return failure.message;
    }
    ADD_FAILURE() << "the code returned instead of ending the run";
    return "";
}

// The message of internal error <number>.
inline std::string internal_error_message(int number) {
    return "Oops! internal error " + std::to_string(number) + " occurred.";
}
