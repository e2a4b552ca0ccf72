#include "runtime/reader_sink.h"

#include <cstdarg>
#include <cstddef>

#include "runtime/format.h"

void reader_sink::format_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformat_then(format, args, [this](const char* text, std::size_t) { line(text); });
    va_end(args);
}

void reader_sink::format_warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformat_then(format, args, [this](const char* text, std::size_t) { warning(text); });
    va_end(args);
}

void writer_sink::line(const char* text) { out_.text(text); }

void writer_sink::warning(const char* text) { out_.warning(text); }
