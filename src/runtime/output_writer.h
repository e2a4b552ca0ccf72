// The one way out for everything the program prints: listings, reports,
// trace lines, warnings, the fatal error line and the help text. A run is
// handed a writer and passes it down; nothing below writes to standard
// output on its own.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/format.h"

class output_writer {
public:
    virtual void write(const char* bytes, std::size_t n) = 0;

    void text(std::string_view s) { write(s.data(), s.size()); }
    // The pieces as one write: a line put together without a format.
    void text(std::initializer_list<std::string_view> pieces);
    void print(const char* format, ...) QX_PRINTF(2, 3);
    void vprint(const char* format, va_list args);
    // "Warning: <message>\n"; a message is cut at 10,239 characters.
    virtual void warning(std::string_view message);
    // A warning about subject, a DLL name (empty when there is none): by
    // default the warning alone, as the classic form prints it.
    virtual void warning_about(std::string_view subject, std::string_view message);
    // A hex dump of count bytes, 16 to a line, each line with its offset
    // and a character column.
    void hex_dump(const void* bytes, int64_t count);

protected:
    ~output_writer() = default;
};

// Standard output. Whether every byte arrived is settled once, at the end
// of the process, by finish_standard_output.
class stdout_writer final : public output_writer {
public:
    void write(const char* bytes, std::size_t n) override;
};

// Standard error, for the lines of a run with several libraries that are
// not its output. Standard output is flushed first, so that where both go
// to one place each line lands after the output it follows.
class stderr_writer final : public output_writer {
public:
    void write(const char* bytes, std::size_t n) override;
};

// One library's writer in the option form: what the library prints goes
// to listing, and its warnings, each as "quillex: LIBRARY: warning:
// SUBJECT: MESSAGE", to warnings (standard error), apart from the listing
// and saying whose they are. A control character of the subject, which
// may be why it is warned about, is shown as \xNN so that it cannot forge
// a line. Both writers must outlive this one.
class library_writer final : public output_writer {
public:
    library_writer(output_writer& listing, output_writer& warnings, std::string_view library)
        : listing_(listing), warnings_(warnings), library_(library) {}
    void write(const char* bytes, std::size_t n) override { listing_.write(bytes, n); }
    void warning(std::string_view message) override { warning_about({}, message); }
    void warning_about(std::string_view subject, std::string_view message) override;

private:
    output_writer& listing_;
    output_writer& warnings_;
    std::string library_;
};

// Keeps what is written, for tests to look at.
class string_writer final : public output_writer {
public:
    std::string written;
    void write(const char* bytes, std::size_t n) override { written.append(bytes, n); }
};

// The status a process ends with once standard output is flushed: 1 when it
// could not all be written (a full disk, a closed descriptor), with one
// line on standard error saying so.
int finish_standard_output(int status);
// The status once standard error is flushed: 1 when a line could not be
// written to it. There is nowhere left to say so.
int finish_standard_error(int status);
