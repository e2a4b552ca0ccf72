#include "runtime/output_writer.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/error_text.h"

namespace {

// One dump line: offset, hex bytes, blank fill, character column.
std::string hex_row(const uint8_t* row, int64_t offset, int n) {
    // The widest row fits: 16 offset digits, a colon, 48 for the bytes and a terminator make 66 of
    // 80.
    char text[16 * 3 + 32];
    int64_t length = format_into(text, sizeof text, "%04" PRIX64 ":", static_cast<uint64_t>(offset));
    for (int i = 0; i < n; ++i)
        length += format_into(text + length, static_cast<int64_t>(sizeof text) - length, " %02X",
                              static_cast<unsigned>(row[i]));
    std::string line(text, static_cast<std::size_t>(length));
    // A short last row is padded so its characters line up: 5 bytes leave 11 × 3 = 33 blanks.
    line.append(static_cast<std::size_t>(3 * (16 - n)), ' ');
    char characters[16 + 4];
    hex_row_text(row, n, characters);
    line += characters;
    line += '\n';
    return line;
}

// A message is a C string's text: it ends at its first zero byte.
std::string_view cut_message(std::string_view message) {
    return message.substr(0, std::min(message.find('\0'), message_limit));
}

std::string shown_subject(std::string_view subject) {
    std::string shown;
    for (char c : subject) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[5];
        format_into(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
        shown += escaped;
    }
    return shown;
}

}  // namespace

void output_writer::text(std::initializer_list<std::string_view> pieces) {
    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    char short_line[512];
    std::string long_line;
    char* line = short_line;
    // No terminator is stored, so exactly 512 bytes still fit the stack buffer; 513 go to the
    // heap.
    if (total > sizeof short_line) {
        long_line.resize(total);
        line = &long_line[0];
    }
    char* at = line;
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;  // an empty view may have no storage
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
    write(line, total);
}

void output_writer::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void output_writer::vprint(const char* format, va_list args) {
    vformat_then(format, args, [this](const char* text, std::size_t n) { write(text, n); });
}

void output_writer::warning(std::string_view message) {
    text({"Warning: ", cut_message(message), "\n"});
}

void output_writer::warning_about(std::string_view, std::string_view message) { warning(message); }

void library_writer::warning_about(std::string_view subject, std::string_view message) {
    subject = subject.substr(0, subject.find('\0'));
    const std::string shown = shown_subject(subject);
    warnings_.text({"quillex: ", library_, ": warning: ", shown, subject.empty() ? "" : ": ",
                    cut_message(message), "\n"});
}

void output_writer::hex_dump(const void* bytes, int64_t count) {
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // 20 bytes give rows of 16 and 4; a count of zero or less writes nothing.
    for (int64_t at = 0; at < count; at += 16)
        text(hex_row(data + at, at, static_cast<int>(std::min<int64_t>(16, count - at))));
}

void stdout_writer::write(const char* bytes, std::size_t n) {
    if (n != 0) std::fwrite(bytes, 1, n, stdout);
}

void stderr_writer::write(const char* bytes, std::size_t n) {
    if (n == 0) return;
    std::fflush(stdout);
    std::fwrite(bytes, 1, n, stderr);
}

int finish_standard_error(int status) {
    // The error flag is sticky, so an earlier failed write counts even when this flush succeeds.
    if (std::fflush(stderr) == 0 && !std::ferror(stderr)) return status;
    return 1;
}

int finish_standard_output(int status) {
    // Cleared so that a failure from an earlier write, with nothing left to flush, reads "write
    // error" and not some stale errno text.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    // Standard output is where everything else goes, so this one line is
    // the only use of standard error.
    int failure = errno;
    std::fprintf(stderr, "quillex: cannot write standard output: %s\n",
                 failure ? system_error_text(failure) : "write error");
    return 1;
}
