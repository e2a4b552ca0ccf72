/*
 * Formats printf-style messages and passes each to a reader_sink's report callback, and supplies
 * two such callbacks: one forwards to an output_writer, the other drops what it gets.
 */
#include "runtime/reader_sink.h"

#include <cstdarg>
#include <cstddef>

#include "runtime/format.h"

namespace {

void vsink_report(const reader_sink& sink, int kind, const char* format, va_list args) {
    vformat_then(format, args,
                 [&sink, kind](const char* text, std::size_t) { sink.report(sink.context, kind, text); });
}

void write_reader_message(void* context, int kind, const char* text) {
    // The cast is unchecked: context must be the output_writer that writer_sink stored. A kind
    // other than reader_warning goes out as plain text.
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
