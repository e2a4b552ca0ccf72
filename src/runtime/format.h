// Bounded formatting, the fatal error, scanning, time stamps and the
// character column of hex dumps.
// Formats are the C library's printf formats.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__GNUC__)
#define QX_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define QX_PRINTF(format_index, first_arg)
#endif

// Formats into dest (size bytes, terminator included); returns the number
// of characters written. With dest null and size 0, the length the whole
// output would have.
int64_t format_into(char* dest, int64_t size, const char* format, ...) QX_PRINTF(3, 4);
int64_t vformat_into(char* dest, int64_t size, const char* format, va_list args);

// Formats the text and hands it to use(text, length), the text terminated.
// Most texts are one short line: they are formatted on the stack, and only
// a longer one is measured and formatted again into a string of its size,
// since a library of many members can print a line for each.
template <typename Use>
void vformat_then(const char* format, va_list args, Use&& use) {
    constexpr int64_t short_text_size = 512;
    va_list again;
    va_copy(again, args);
    char short_text[short_text_size];
    const int64_t length = vformat_into(short_text, short_text_size, format, args);
    if (length < short_text_size - 1) {
        va_end(again);
        use(static_cast<const char*>(short_text), static_cast<std::size_t>(length));
        return;
    }
    va_list measure;
    va_copy(measure, again);
    const int64_t full = vformat_into(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(static_cast<std::size_t>(full) + 1, '\0');
    vformat_into(&text[0], full + 1, format, again);
    va_end(again);
    use(static_cast<const char*>(text.c_str()), static_cast<std::size_t>(full));
}

// Messages (fatal errors, warnings) are cut to this many characters; a
// longer message still gets its line.
constexpr std::size_t message_limit = 10240 - 1;

// Ends the run with the formatted message (cut at 10,239 characters): it
// unwinds to the top of the run as a run_failure, which prints
// "Error: <message>\n" there.
[[noreturn]] void fatal_error(const char* format, ...) QX_PRINTF(1, 2);

int scan_string(const char* input, const char* format, ...);

// strftime of a time in seconds since 1970 in local time; 0 on failure.
int64_t format_time(char* dest, int64_t size, const char* strftime_format, int32_t seconds);

// The quoted character column of a dump line for n bytes (at most 16);
// output needs n + 4 bytes.
void hex_row_text(const uint8_t* bytes, int n, char* output);
