// Where the COFF and ELF readers send what they report.
#pragma once

#include "runtime/format.h"
#include "runtime/output_writer.h"

// What a reader reports while it reads: lines of its listing (printed as
// they are, newlines included) and warnings (one text each). Parsers print
// nothing themselves; they hand every message to the sink they were given.
enum reader_message_kind : int { reader_line = 0, reader_warning = 1 };
using reader_sink_fn = void (*)(void* context, int kind, const char* text);

struct reader_sink {
    reader_sink_fn report;
    void* context;
};

// Lines go out through the writer as they are, and warnings as its
// "Warning: " lines. The writer must outlive the sink.
reader_sink writer_sink(output_writer& out);
// Drops every message: for readers whose reports nobody reads.
void discard_reader_message(void* context, int kind, const char* text);
constexpr reader_sink discarding_sink{discard_reader_message, nullptr};

// Hands over a text that needs no formatting: a line printed for every
// member of a large library is put together without a format.
inline void sink_text(const reader_sink& sink, int kind, const char* text) {
    sink.report(sink.context, kind, text);
}

// Formats one message and hands it to the sink.
void sink_line(const reader_sink& sink, const char* format, ...) QX_PRINTF(2, 3);
void sink_warning(const reader_sink& sink, const char* format, ...) QX_PRINTF(2, 3);
