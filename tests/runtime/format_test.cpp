#include "runtime/format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/error_text.h"
#include "runtime/messages.h"
#include "support/child_run.h"

namespace {

// format_into with a format the compiler does not check, so that a null
// format can be handed over.
int64_t format_unchecked(char* dest, int64_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int64_t written = vformat_into(dest, size, format, args);
    va_end(args);
    return written;
}

// print_stream as the printing functions call it, with their arguments.
int print_unchecked(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = print_stream(stream, format, args);
    va_end(args);
    return result;
}

TEST(FormatTest, InternalErrors) {
    struct error_case {
        const char* what;
        std::function<void()> code;
        int number;
    };
    const error_case cases[] = {
        {"format null format", [] { char b[4]; format_unchecked(b, 4, nullptr); }, 539},
        {"format negative size", [] { char b[4]; format_into(b, -1, "x"); }, 1225},
        {"hex dump negative count", [] { show_hex("x", -1, "c"); }, 1225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        child_result r = run_in_child(c.code);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Error: Oops! internal error " + std::to_string(c.number) + " occurred.\n");
    }
}

TEST(FormatTest, FormatIntoBounds) {
    struct bound_case {
        bool null_dest;
        int64_t size;
        int64_t result;
        const char* text;  // what the destination holds afterwards
    };
    const bound_case cases[] = {
        {false, 4, 3, "012"},
        {false, 10, 9, "012345678"},
        {false, 11, 10, "0123456789"},
        {false, 16, 10, "0123456789"},
        {false, 1, 0, ""},
        {false, 0, 0, "#"},
        {true, 0, 10, nullptr},
        {true, 5, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        buffer[31] = '\0';
        char* dest = c.null_dest ? nullptr : buffer;
        EXPECT_EQ(format_into(dest, c.size, "%s%d", "01234567", 89), c.result);
        if (c.text) {
            EXPECT_EQ(std::string(buffer, std::strlen(c.text)), c.text);
            // Nothing past the destination's size is touched.
            for (int64_t i = c.size; i < 31; ++i) ASSERT_EQ(buffer[i], '#') << i;
        }
    }
}

TEST(FormatTest, StringFormat) {
    grow_string s;
    string_assign(s, "old", 3);
    string_format(s, "%s", "");
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.data, nullptr);

    string_format(s, "%d-%s", 7, "x");
    EXPECT_STREQ(string_text(s), "7-x");
    EXPECT_EQ(s.count, 4u);

    // The old text may be an argument of the new one.
    string_format(s, "%s|%s", string_text(s), string_text(s));
    EXPECT_STREQ(string_text(s), "7-x|7-x");
    EXPECT_EQ(s.count, 8u);
}

TEST(FormatTest, PrintStream) {
    errno = 0;
    set_last_error_code(0);
    EXPECT_EQ(print_unchecked(nullptr, "x"), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(last_error_code(), 1);

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(print_unchecked(f, "%u Name=%s\n", 3u, "foo"), 11);
    std::rewind(f);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "3 Name=foo\n");
    std::fclose(f);

    // Printing directly and through the Message handler gives the same text.
    std::string direct = capture_stdout([] { print_stdout("%s=%d\n", "n", 4); });
    std::string handled = capture_stdout([] { handler_print("%s=%d\n", "n", 4); });
    EXPECT_EQ(direct, "n=4\n");
    EXPECT_EQ(handled, direct);
}

TEST(FormatTest, ScanString) {
    int number = 0;
    char word[3] = {};
    EXPECT_EQ(scan_string("12 abc", "%d %2s", &number, word), 2);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(word, "ab");

    unsigned hex = 0;
    EXPECT_EQ(scan_string("ff10", "%x", &hex), 1);
    EXPECT_EQ(hex, 0xFF10u);
}

TEST(FormatTest, FormatTime) {
    char dest[40];
    std::memset(dest, '#', sizeof dest);
    EXPECT_EQ(format_time(dest, sizeof dest, "%H:%M:%S %d.%m.%y", -1), 0);
    EXPECT_EQ(dest[0], '\0');

    child_result r = run_in_child([] {
        setenv("TZ", "UTC", 1);
        tzset();
        char out[40];
        int64_t n = format_time(out, sizeof out, "%H:%M:%S %d.%m.%y", 86400 + 3661);
        std::printf("%d [%s]", static_cast<int>(n), out);
        char small[5];
        n = format_time(small, sizeof small, "%H:%M:%S", 0);
        std::printf(" %d [%s]", static_cast<int>(n), small);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.out, "17 [01:01:01 02.01.70] 0 []");
}

TEST(FormatTest, HexDump) {
    uint8_t twenty[20];
    for (int i = 0; i < 20; ++i) twenty[i] = static_cast<uint8_t>(0x40 + i);
    const uint8_t mixed[] = {0x41, 0x00, 0xFF, 0x0A};
    const std::string fill(36, ' ');
    struct dump_case {
        const char* what;
        const void* bytes;
        int64_t count;
        std::string out;
    };
    const dump_case cases[] = {
        {"full and short line", twenty, 20,
         "cap 5\n"
         "0000: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \"@ABCDEFGHIJKLMNO\"\n"
         "0010: 50 51 52 53" + fill + " \"PQRS\"\n"},
        {"hidden characters", mixed, 4, "cap 5\n0000: 41 00 FF 0A" + fill + " \"A...\"\n"},
        {"exactly one line", twenty, 16,
         "cap 5\n0000: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \"@ABCDEFGHIJKLMNO\"\n"},
        {"no bytes", twenty, 0, "cap 5\n"},
        {"null bytes", nullptr, 8, "cap 5\nvshow_hex(nullptr)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(capture_stdout([&] { show_hex(c.bytes, c.count, "cap %d\n", 5); }), c.out);
    }
}

TEST(FormatTest, HexDumpOffsetsPastOneLine) {
    uint8_t bytes[40] = {};
    std::string out = capture_stdout([&] { show_hex(bytes, sizeof bytes, "c\n"); });
    EXPECT_NE(out.find("\n0010: 00"), std::string::npos);
    EXPECT_NE(out.find("\n0020: 00"), std::string::npos);
}

TEST(FormatTest, HexRowText) {
    const uint8_t bytes[] = {0x00, 0x0A, 0x0D, 0x09, 0x07, 0x0B, 0x0C, 0xFF,
                             0x08, 0x1B, 0x7F, 0x80, 0xFE, 'z'};
    char out[sizeof bytes + 4];
    std::memset(out, '#', sizeof out);
    hex_row_text(bytes, sizeof bytes, out);
    EXPECT_EQ(std::string(out, sizeof out - 1), " \"........\x08\x1B\x7F\x80\xFEz\"");
    EXPECT_EQ(out[sizeof out - 1], '\0');
}

}  // namespace
