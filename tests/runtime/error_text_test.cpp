/*
 * Checks the last error code and the texts made from codes and errno values. The code belongs to a
 * thread and changes only when it is set, so tests store a value before they look. For
 * error_system the text comes from errno at the moment of asking, so errno has to be set just
 * before the call.
 */
#include "runtime/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/buffers.h"
#include "runtime/platform.h"

namespace {

TEST(ErrorText, TextsOfCodes) {
    struct text_case {
        int32_t code;
        const char* text;
    };
    const text_case cases[] = {
        {0, "No error"},
        {2, "Disk is full"},
        {3, "Read attempt past file end"},
        {7, "Unknown error code 7"},
        {-5, "Unknown error code -5"},
        {4, "Unknown error code 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Setting a code returns it, and unknown or negative values are stored as they are.
        EXPECT_STREQ(error_text(c.code), c.text);
        // -1 stands for the thread's current code.
        EXPECT_EQ(set_last_error_code(c.code), c.code);
        EXPECT_STREQ(error_text(-1), c.text);
        EXPECT_STREQ(error_text(), c.text);
    }
}

TEST(ErrorText, SystemCodeUsesErrno) {
    errno = 0;
    std::FILE* f = std::fopen("/nonexistent-quillex-dir/missing.lib", "rb");
    ASSERT_EQ(f, nullptr);
    ASSERT_EQ(errno, ENOENT);
    set_last_error_code(error_system);
    std::string expected = std::strerror(ENOENT);
    // Building the expected text may change errno, so it is set again right before the call that
    // reads it.
    errno = ENOENT;
    EXPECT_EQ(error_text(-1), expected);

    EXPECT_EQ(system_error_text(ENOENT), expected);
    errno = ENOMEM;
    EXPECT_EQ(system_error_text(-1), std::string(std::strerror(ENOMEM)));
}

TEST(ErrorText, AllocationFailureReadsAsSystemText) {
    set_last_error_code(error_none);
    EXPECT_EQ(mem_alloc(-1), nullptr);
    EXPECT_EQ(error_text(-1), std::string(std::strerror(ENOMEM)));
}

TEST(ErrorText, UnknownErrnoFallsBackToItsNumber) {
    // Whether the platform knows the value differs between C libraries; the
    // text is the platform's when it does and the fallback when it does not.
    const int value = 987654;
    char message[1024] = "";
    // A result of 0 means that the platform supplied a text; otherwise the fallback with the
    // number is expected.
    std::string expected = platform_strerror(value, message, sizeof message) == 0
                               ? std::string(message)
                               : "unknown error code " + std::to_string(value);
    EXPECT_EQ(system_error_text(value), expected);
}

TEST(ErrorText, TextsLiveInSeparateBuffers) {
    const char* unknown = error_text(7);
    const char* system = system_error_text(ENOENT);
    EXPECT_STREQ(unknown, "Unknown error code 7");
    // This call may overwrite the buffer behind the first pointer, so that text is checked before
    // it. The system text must survive.
    error_text(8);
    EXPECT_STREQ(system, std::strerror(ENOENT));
}

TEST(ErrorText, SuccessLeavesTheOldCode) {
    set_last_error_code(error_end_of_file);
    void* block = mem_alloc(16);
    ASSERT_NE(block, nullptr);
    mem_free(block);
    grow_string s;
    string_assign(s, "text", 4);
    // Asking for the text of a given number does not make that number the current code.
    error_text(9);
    system_error_text(ENOENT);
    EXPECT_EQ(last_error_code(), error_end_of_file);
}

TEST(ErrorText, CodesArePerThread) {
    set_last_error_code(error_disk_full);
    const char* main_text = error_text(41);
    // Starts at a value other than error_none, so the check below proves that the worker stored
    // what it saw.
    int32_t seen = -1;
    std::string other_text;
    std::thread worker([&] {
        seen = last_error_code();
        set_last_error_code(error_end_of_file);
        // Copied into a string because the worker's text buffer may not outlive its thread. The
        // main thread's pointer must still read 41 afterwards, so the buffers are per thread too.
        other_text = error_text(42);
    });
    worker.join();
    EXPECT_EQ(seen, error_none);
    EXPECT_EQ(other_text, "Unknown error code 42");
    EXPECT_EQ(last_error_code(), error_disk_full);
    EXPECT_STREQ(main_text, "Unknown error code 41");
}

}  // namespace
