// The layer between the program's printf formats and the C library: output
// into buffers is bounded, and the character column of hex dumps is laid
// out here.
#include "runtime/format.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <string>

#include "runtime/failure.h"
#include "runtime/platform.h"

int64_t format_into(char* dest, int64_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int64_t written = vformat_into(dest, size, format, args);
    va_end(args);
    return written;
}

int64_t vformat_into(char* dest, int64_t size, const char* format, va_list args) {
    if (!format) raise_internal_error(internal_null_format);
    check_size(size);
    if (!dest) {
        if (size != 0) return 0;
        int full = std::vsnprintf(nullptr, 0, format, args);
        return full > 0 ? full : 0;
    }
    if (size == 0) return 0;
    dest[0] = '\0';
    if (size == 1) return 0;
    int full = std::vsnprintf(dest, static_cast<size_t>(size), format, args);
    if (full < 0) {
        // An encoding error of the C library leaves no trustworthy text.
        dest[0] = '\0';
        return 0;
    }
    return full < size ? full : size - 1;
}

int scan_string(const char* input, const char* format, ...) {
    if (!format) raise_internal_error(internal_null_format);
    if (!input) return EOF;
    va_list args;
    va_start(args, format);
    int assigned = std::vsscanf(input, format, args);
    va_end(args);
    return assigned;
}

int64_t format_time(char* dest, int64_t size, const char* strftime_format, int32_t seconds) {
    check_size(size);
    if (!dest || size == 0) return 0;
    dest[0] = '\0';
    if (seconds < 0 || !strftime_format) return 0;
    std::tm local{};
    if (!platform_localtime(seconds, &local)) return 0;
    // put_time runs the C library's strftime conversions on a format known
    // only at run time; the result is then held to the destination the way
    // strftime would: all of it with its terminator, or nothing.
    std::ostringstream text;
    text << std::put_time(&local, strftime_format);
    std::string stamp = text.str();
    if (stamp.size() >= static_cast<uint64_t>(size)) return 0;
    std::memcpy(dest, stamp.c_str(), stamp.size() + 1);
    return static_cast<int64_t>(stamp.size());
}

void hex_row_text(const uint8_t* bytes, int n, char* output) {
    char* out = output;
    *out++ = ' ';
    *out++ = '"';
    for (int i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        bool hidden = b == 0x00 || b == 0x0A || b == 0x0D || b == 0x09 || b == 0x07 ||
                      b == 0x0B || b == 0x0C || b == 0xFF;
        *out++ = hidden ? '.' : static_cast<char>(b);
    }
    *out++ = '"';
    *out = '\0';
}

namespace {

constexpr bool fatal_forms_in_order() {
    for (int i = 0; i < static_cast<int>(sizeof fatal_forms / sizeof fatal_forms[0]); ++i)
        if (static_cast<int>(fatal_forms[i].which) != i) return false;
    return true;
}
static_assert(fatal_forms_in_order(), "fatal_forms is indexed by its enumerator");

}  // namespace

std::string fatal_text(const char* form_text, std::string_view first, std::string_view second,
                       std::string_view third) {
    const std::string_view arguments[] = {first, second, third};
    std::string text;
    for (const char* at = form_text; *at; ++at) {
        if (at[0] == '{' && at[1] >= '1' && at[1] <= '3' && at[2] == '}') {
            text += arguments[at[1] - '1'];
            at += 2;
        } else {
            text += *at;
        }
    }
    if (text.size() > message_limit) text.resize(message_limit);
    return text;
}

void fatal_error(fatal which, std::string_view first, std::string_view second,
                 std::string_view third) {
    const fatal_form& form = fatal_forms[static_cast<int>(which)];
    throw run_failure{fatal_text(form.classic, first, second, third), form.blank_line_after,
                      fatal_text(form.option, first, second, third)};
}
