/*
 * Checks bounded formatting, scanning, time text and the text column of a hex row. Where bounds
 * matter, the destination is first filled with '#', so that a stray write shows up. Errors that
 * end the run arrive as run_failure and are told apart by the number in their message.
 */
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/failure.h"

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

TEST(FormatTest, InternalErrors) {
    struct error_case {
        const char* what;
        std::function<void()> code;
        int number;
    };
    const error_case cases[] = {
        {"format null format", [] { char b[4]; format_unchecked(b, 4, nullptr); }, 539},
        {"format negative size", [] { char b[4]; format_into(b, -1, "x"); }, 1225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.code();
            ADD_FAILURE() << "the run did not end";
        } catch (const run_failure& failure) {
            EXPECT_EQ(failure.message, "Oops! internal error " + std::to_string(c.number) + " occurred.");
        }
    }
}

TEST(FormatTest, FormatIntoBounds) {
    struct bound_case {
        bool null_dest;
        int64_t size;
        int64_t result;
        const char* text;  // what the destination holds afterwards
    };
    // The full text is "0123456789", 10 characters. Size 4 holds 3 of them and the terminator, and
    // the result counts the 3 written, not the 10 wanted. Size 0 leaves even the first byte alone.
    // A null destination with size 0 measures the text and gives 10, but with size 5 it gives 0.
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

TEST(FormatTest, ScanString) {
    int number = 0;
    // "%2s" stores two characters and a terminator.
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

    // The expected text depends on the time zone, so it is pinned to UTC; tzset makes the change
    // take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    char out[40];
    // One day, one hour, one minute and one second after the epoch; the result does not count the
    // terminator.
    EXPECT_EQ(format_time(out, sizeof out, "%H:%M:%S %d.%m.%y", 86400 + 3661), 17);
    EXPECT_STREQ(out, "01:01:01 02.01.70");
    // All of it with its terminator, or nothing.
    char small[5];
    // "00:00:00" needs 9 bytes with its terminator.
    EXPECT_EQ(format_time(small, sizeof small, "%H:%M:%S", 0), 0);
    EXPECT_STREQ(small, "");
}

TEST(FormatTest, HexRowText) {
    const uint8_t bytes[] = {0x00, 0x0A, 0x0D, 0x09, 0x07, 0x0B, 0x0C, 0xFF,
                             0x08, 0x1B, 0x7F, 0x80, 0xFE, 'z'};
    // The four extra bytes are a blank, two quotes and the terminator.
    char out[sizeof bytes + 4];
    std::memset(out, '#', sizeof out);
    hex_row_text(bytes, sizeof bytes, out);
    // The first eight bytes turn into dots. The other six are copied as they are, control bytes
    // such as 0x08 and 0x1B included.
    EXPECT_EQ(std::string(out, sizeof out - 1), " \"........\x08\x1B\x7F\x80\xFEz\"");
    EXPECT_EQ(out[sizeof out - 1], '\0');
}

}  // namespace
