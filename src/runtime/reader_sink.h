// Where the COFF and ELF readers send what they report.
#pragma once

#include "runtime/format.h"
#include "runtime/output_writer.h"

// What a reader reports while it reads: lines of its listing (printed as
// they are, newlines included) and warnings (one text each). Parsers print
// nothing themselves; they hand every message to the sink they were given.
// The conversion prints through writer_sink; a test records instead.
class reader_sink {
public:
    virtual void line(const char* text) = 0;
    virtual void warning(const char* text) = 0;

    // Formats one message and hands it on.
    void format_line(const char* format, ...) QX_PRINTF(2, 3);
    void format_warning(const char* format, ...) QX_PRINTF(2, 3);

protected:
    ~reader_sink() = default;
};

// Lines go out through the writer as they are, and warnings as its
// "Warning: " lines. The writer must outlive the sink.
class writer_sink final : public reader_sink {
public:
    explicit writer_sink(output_writer& out) : out_(out) {}
    void line(const char* text) override;
    void warning(const char* text) override;

private:
    output_writer& out_;
};

// Drops every message: for readers whose reports nobody reads.
class discarding_sink final : public reader_sink {
public:
    void line(const char*) override {}
    void warning(const char*) override {}
};
