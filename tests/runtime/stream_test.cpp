/*
 * Exercises the stream wrappers and the in-place byte reversal through their visible results:
 * return value, errno, the separate last error code, and the message of an internal error.
 * Ordinary failures come back as -1 or a null stream, while misuse ends in a run_failure that
 * failure_message catches. Tests that inspect an error code first set it to a known value.
 */
#include "runtime/stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "runtime/error_text.h"
#include "support/run_failure.h"

namespace {

namespace fs = std::filesystem;

// The temporary ofstream closes at the end of its statement, so the bytes are written out before a
// test reopens the path. Removal takes an error_code so that the destructor does not throw on a
// filesystem error.
struct scratch_file {
    fs::path path = fs::temp_directory_path() /
                    ("quillex-stream-" + std::to_string(std::random_device{}()) + ".bin");
    explicit scratch_file(const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~scratch_file() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

TEST(Stream, NullStreamFailsWithBadDescriptor) {
    char byte;
    struct case_ {
        const char* what;
        int64_t (*call)(char*);
    };
    const case_ cases[] = {
        {"close", [](char*) -> int64_t { return file_close(nullptr); }},
        {"read", [](char* b) { return file_read(nullptr, b, 1); }},
        {"seek", [](char*) -> int64_t { return file_seek(nullptr, 0, SEEK_SET); }},
        {"tell", [](char*) { return file_tell(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing both codes for each case keeps the previous case's failure from satisfying the
        // checks.
        set_last_error_code(error_none);
        errno = 0;
        EXPECT_EQ(c.call(&byte), -1);
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(last_error_code(), error_system);
    }
}

TEST(Stream, ReadSeekTellSize) {
    scratch_file file("0123456789");
    std::FILE* f = file_open_read(file.path.string().c_str());
    ASSERT_NE(f, nullptr);
    char buffer[16] = {};
    set_last_error_code(7);
    EXPECT_EQ(file_read(f, buffer, 0), 0);  // does not touch the stream or the code
    EXPECT_EQ(last_error_code(), 7);
    EXPECT_EQ(file_seek(f, 6, SEEK_SET), 0);
    EXPECT_EQ(file_size(f), 10);
    EXPECT_EQ(file_tell(f), 6);  // file_size puts the position back
    // From position 6 of 10 only 4 bytes remain, so asking for 8 gives a short count and the
    // end-of-file code. The zeroed buffer supplies the terminator for the string comparison.
    EXPECT_EQ(file_read(f, buffer, 8), 4);
    EXPECT_EQ(std::string(buffer), "6789");
    EXPECT_EQ(last_error_code(), error_end_of_file);
    EXPECT_EQ(file_close(f), 0);
}

TEST(Stream, OpenRefusesNamesThatAreNotUtf8) {
    set_last_error_code(error_none);
    // C0 80 is an overlong form of NUL, which UTF-8 forbids.
    EXPECT_EQ(file_open_read("bad\xC0\x80name.lib"), nullptr);
    EXPECT_EQ(last_error_code(), error_system);
    EXPECT_EQ(file_open_read(""), nullptr);
    // Here the path is valid and the mode string holds the malformed byte.
    EXPECT_EQ(file_open_shared("/", "r\xFF", share_deny_none), nullptr);
    errno = 0;
    EXPECT_EQ(file_open_read("/nonexistent-quillex-dir/x.lib"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(Stream, InternalErrors) {
    EXPECT_EQ(failure_message([] { file_size(nullptr); }), internal_error_message(552));
    char byte;
    // stdin merely supplies a non-null stream, so the negative count is what fails.
    EXPECT_EQ(failure_message([&] { file_read(stdin, &byte, -1); }), internal_error_message(1225));
}

TEST(ByteOrder, ReverseBytes) {
    struct case_ {
        std::string in, out;
    };
    const case_ cases[] = {
        {"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"12345678", "87654321"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string bytes = c.in;
        EXPECT_EQ(reverse_bytes(bytes.data(), static_cast<int64_t>(bytes.size())), bytes.data());
        EXPECT_EQ(bytes, c.out);
    }
}

}  // namespace
