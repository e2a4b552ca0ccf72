#include "runtime/reader_sink.h"

#include <cstdarg>
#include <string>

#include "runtime/format.h"

namespace {

void vsink_report(const reader_sink& sink, int kind, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int64_t length = vformat_into(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vformat_into(&text[0], length + 1, format, args);
    text.resize(static_cast<size_t>(length));
    sink.report(sink.context, kind, text.c_str());
}

}  // namespace

void print_reader_message(void*, int kind, const char* text) {
    if (kind == reader_warning)
        report_warning("%s", text);
    else
        handler_print("%s", text);
}

void sink_line(const reader_sink& sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsink_report(sink, reader_line, format, args);
    va_end(args);
}

void sink_warning(const reader_sink& sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsink_report(sink, reader_warning, format, args);
    va_end(args);
}
