#include "runtime/reader_sink.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/format.h"

namespace {

// Most messages are one short line: they are formatted on the stack, and
// only a longer one is measured and formatted again into a string of its
// size. A library of many members can print a line for each.
constexpr int64_t short_message_size = 512;

void vsink_report(const reader_sink& sink, int kind, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char short_text[short_message_size];
    const int64_t length = vformat_into(short_text, sizeof short_text, format, args);
    if (length < short_message_size - 1) {
        va_end(again);
        sink.report(sink.context, kind, short_text);
        return;
    }
    va_list measure;
    va_copy(measure, again);
    const int64_t full = vformat_into(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(static_cast<size_t>(full) + 1, '\0');
    vformat_into(&text[0], full + 1, format, again);
    va_end(again);
    text.resize(static_cast<size_t>(full));
    sink.report(sink.context, kind, text.c_str());
}

}  // namespace

namespace {

void write_reader_message(void* context, int kind, const char* text) {
    output_writer& out = *static_cast<output_writer*>(context);
    if (kind == reader_warning)
        out.warning(text);
    else
        out.text(text);
}

}  // namespace

reader_sink writer_sink(output_writer& out) { return {write_reader_message, &out}; }

void discard_reader_message(void*, int, const char*) {}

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
