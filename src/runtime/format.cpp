// The layer between the program's printf formats and the C library: the
// 'a' conversion is rewritten for the platform, output into buffers is
// bounded, and dumps of undecoded bytes are laid out here.
#include "runtime/format.h"

#include <cinttypes>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/failure.h"
#include "runtime/messages.h"
#include "runtime/platform.h"
#include "runtime/stream.h"

namespace {

// Flags, width and precision of a conversion.
const char conversion_chars[] = "+-0123456789*#.";
// The part of a conversion in front of its first number.
const char conversion_lead_chars[] = "+-0*#.";

bool in_set(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Writes into the translation buffer without passing its end: once the
// last byte is reached, further characters overwrite it and the final
// terminator replaces them, so an oversized translation is cut.
struct format_writer {
    char* buffer;
    int64_t size;
    int64_t pos;
};

void put_char(format_writer& w, char c) {
    if (w.pos >= w.size) raise_internal_error(internal_no_room_for_terminator);
    w.buffer[w.pos] = c;
    if (w.pos < w.size - 1) ++w.pos;
}

void put_chars(format_writer& w, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) put_char(w, text[i]);
}

// The replacement of 'a' is copied as one piece, which needs room to start.
void put_replacement(format_writer& w, const char* text) {
    if (w.pos >= w.size) raise_internal_error(internal_empty_destination);
    put_chars(w, text, std::strlen(text));
}

// Twice a decimal number given as digits, worked digit by digit so that
// no width, however long, can overflow.
std::vector<char> double_decimal(const char* digits, size_t n) {
    std::vector<char> out(n + 1);
    int carry = 0;
    for (size_t i = n; i-- > 0;) {
        int d = (digits[i] - '0') * 2 + carry;
        out[i + 1] = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    out[0] = static_cast<char>('0' + carry);
    if (carry == 0) out.erase(out.begin());
    return out;
}

// The 64-bit conversion that replaces 'a' gets twice the first number of
// the original (its width, or its precision when it has no width).
void put_doubled_conversion(format_writer& w, const char* conversion, size_t n) {
    size_t i = 0;
    while (i < n && in_set(conversion[i], conversion_lead_chars)) ++i;
    put_chars(w, conversion, i);
    size_t digits = i;
    while (digits < n && conversion[digits] >= '0' && conversion[digits] <= '9') ++digits;
    if (digits > i) {
        std::vector<char> twice = double_decimal(conversion + i, digits - i);
        put_chars(w, twice.data(), twice.size());
    }
    put_chars(w, conversion + digits, n - digits);
}

// Handles one conversion starting just after its '%'; returns the position
// after the conversion.
const char* put_conversion(format_writer& w, const char* p) {
    if (*p == '%') {
        put_char(w, '%');
        return p + 1;
    }
    const char* conversion = p;
    while (in_set(*p, conversion_chars)) ++p;
    size_t conversion_length = static_cast<size_t>(p - conversion);
    if (*p == '\0') {
        // A '%' with nothing to convert would leave the C library an
        // invalid conversion; escape it so the text prints as written.
        put_char(w, '%');
        put_chars(w, conversion, conversion_length);
        return p;
    }
    if (*p == 'a') {
        put_doubled_conversion(w, conversion, conversion_length);
        put_replacement(w, platform_int64_modifier);
        put_char(w, 'X');
        return p + 1;
    }
    put_chars(w, conversion, conversion_length);
    put_char(w, *p);
    return p + 1;
}

// The translated format in scratch space of the format's length plus 100
// bytes: on the stack for ordinary formats, on the heap for long ones.
class scratch_format {
public:
    explicit scratch_format(const char* format) {
        size_t need = std::strlen(format) + 100;
        char* buffer = local_;
        if (need > sizeof local_) {
            heap_.resize(need);
            buffer = heap_.data();
        }
        text_ = translate_format(format, buffer, static_cast<int64_t>(need));
    }
    scratch_format(const scratch_format&) = delete;
    scratch_format& operator=(const scratch_format&) = delete;
    const char* text() const { return text_; }

private:
    char local_[512];
    std::vector<char> heap_;
    const char* text_ = nullptr;
};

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
    handler_print("%s\n", line.text);
}

}  // namespace

const char* translate_format(const char* format, char* buffer, int64_t size) {
    if (!format) raise_internal_error(internal_null_format);
    check_size(size);
    if (!std::strchr(format, '%')) return format;
    format_writer w{buffer, size, 0};
    const char* p = format;
    while (*p) {
        char c = *p++;
        put_char(w, c);
        if (c == '%') p = put_conversion(w, p);
    }
    w.buffer[w.pos] = '\0';
    return buffer;
}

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
        scratch_format translated(format);
        int full = std::vsnprintf(nullptr, 0, translated.text(), args);
        return full > 0 ? full : 0;
    }
    if (size == 0) return 0;
    dest[0] = '\0';
    if (size == 1) return 0;
    scratch_format translated(format);
    int full = std::vsnprintf(dest, static_cast<size_t>(size), translated.text(), args);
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
    scratch_format translated(format);
    return std::vfprintf(stream, translated.text(), args);
}

int print_file(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = print_stream(stream, format, args);
    va_end(args);
    return result;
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
    scratch_format translated(format);
    va_list args;
    va_start(args, format);
    int assigned = std::vsscanf(input, translated.text(), args);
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
    if (caption) vhandler_print(caption, args);
    if (!bytes) {
        handler_print("vshow_hex(nullptr)\n");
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
