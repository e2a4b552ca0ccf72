// The layer between the program's printf formats and the C library: output
// into buffers is bounded, and dumps of undecoded bytes are laid out here.
#include "runtime/format.h"

#include <cinttypes>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <string>

#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/platform.h"

namespace {

// Builds one dump line: offset, hex bytes, blank fill, character column.
struct hex_line {
    char text[1024];
    int64_t length;
};

void line_append(hex_line& line, const char* format, ...) QX_PRINTF(2, 3);
void line_append(hex_line& line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    line.length += vformat_into(line.text + line.length,
                                static_cast<int64_t>(sizeof line.text) - line.length, format, args);
    va_end(args);
}

void print_hex_row(hex_line& line, const uint8_t* row, int n) {
    if (n < 16) line_append(line, "%*c", 3 * (16 - n), ' ');
    hex_row_text(row, n, line.text + line.length);
    print_stdout("%s\n", line.text);
}

}  // namespace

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

grow_string& string_format(grow_string& s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vstring_format(s, format, args);
    va_end(args);
    return s;
}

grow_string& vstring_format(grow_string& s, const char* format, va_list args) {
    // Built in a fresh string and moved in at the end, so the old storage
    // goes as before but an argument that points into it stays readable.
    grow_string result;
    va_list measure;
    va_copy(measure, args);
    int64_t length = vformat_into(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        array_reserve(result, static_cast<uint64_t>(length) + 1);
        int64_t written = vformat_into(result.data, length + 1, format, args);
        result.count = static_cast<uint64_t>(written) + 1;
    }
    s = std::move(result);
    return s;
}

int print_stream(std::FILE* stream, const char* format, va_list args) {
    if (!stream) {
        fail_null_stream();
        return -1;
    }
    if (!format) raise_internal_error(internal_null_format);
    return std::vfprintf(stream, format, args);
}

int print_stdout(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = print_stream(stdout, format, args);
    va_end(args);
    return result;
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

void vshow_hex(const void* bytes, int64_t count, const char* caption, va_list args) {
    check_size(count);
    if (caption) print_stream(stdout, caption, args);
    if (!bytes) {
        print_stdout("vshow_hex(nullptr)\n");
        return;
    }
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    hex_line line{{0}, 0};
    for (int64_t i = 0; i < count; ++i) {
        if (i % 16 == 0) {
            line.length = 0;
            line_append(line, "%04" PRIX64 ":", static_cast<uint64_t>(i));
        }
        line_append(line, " %02X", static_cast<unsigned>(data[i]));
        if (i % 16 == 15) print_hex_row(line, data + i - 15, 16);
    }
    int tail = static_cast<int>(count % 16);
    if (tail != 0) print_hex_row(line, data + count - tail, tail);
}

void show_hex(const void* bytes, int64_t count, const char* caption, ...) {
    va_list args;
    va_start(args, caption);
    vshow_hex(bytes, count, caption, args);
    va_end(args);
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

void fatal_error(const char* format, ...) {
    char message[10240];
    va_list args;
    va_start(args, format);
    vformat_into(message, sizeof message, format, args);
    va_end(args);
    throw run_failure{message};
}
