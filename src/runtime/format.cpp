// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/format.h"
#include <cstdlib>
const char* translate_format(const char* format, char*, int64_t) { return format; }
int64_t format_into(char* dest, int64_t size, const char* format, ...) { va_list ap; va_start(ap, format); int64_t r = vformat_into(dest, size, format, ap); va_end(ap); return r; }
int64_t vformat_into(char* dest, int64_t size, const char* format, va_list args) { int r = std::vsnprintf(dest, size, format, args); return r < size ? r : size - 1; }
grow_string& string_format(grow_string& s, const char*, ...) { std::abort(); return s; }
grow_string& vstring_format(grow_string& s, const char*, va_list) { std::abort(); return s; }
int print_stream(std::FILE* stream, const char* format, va_list args) { return std::vfprintf(stream, format, args); }
int print_file(std::FILE* stream, const char* format, ...) { va_list ap; va_start(ap, format); int r = std::vfprintf(stream, format, ap); va_end(ap); return r; }
int print_stdout(const char* format, ...) { va_list ap; va_start(ap, format); int r = std::vprintf(format, ap); va_end(ap); return r; }
int scan_string(const char*, const char*, ...) { std::abort(); }
int64_t format_time(char*, int64_t, const char*, int32_t) { std::abort(); }
void vshow_hex(const void*, int64_t, const char*, va_list) { std::abort(); }
void show_hex(const void*, int64_t, const char*, ...) { std::abort(); }
void hex_row_text(const uint8_t*, int, char*) { std::abort(); }
