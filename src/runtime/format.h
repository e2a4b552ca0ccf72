// Bounded formatting, the fatal error, scanning, time stamps and the
// character column of hex dumps.
// Formats are the C library's printf formats.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#define QX_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define QX_PRINTF(format_index, first_arg)
#endif

// Formats into dest (size bytes, terminator included); returns the number
// of characters written. With dest null and size 0, the length the whole
// output would have.
int64_t format_into(char* dest, int64_t size, const char* format, ...) QX_PRINTF(3, 4);
int64_t vformat_into(char* dest, int64_t size, const char* format, va_list args);

// Formats the text and hands it to use(text, length), the text terminated.
// Most texts are one short line: they are formatted on the stack, and only
// a longer one is measured and formatted again into a string of its size,
// since a library of many members can print a line for each.
template <typename Use>
void vformat_then(const char* format, va_list args, Use&& use) {
    constexpr int64_t short_text_size = 512;
    va_list again;
    va_copy(again, args);
    char short_text[short_text_size];
    const int64_t length = vformat_into(short_text, short_text_size, format, args);
    if (length < short_text_size - 1) {
        va_end(again);
        use(static_cast<const char*>(short_text), static_cast<std::size_t>(length));
        return;
    }
    va_list measure;
    va_copy(measure, again);
    const int64_t full = vformat_into(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(static_cast<std::size_t>(full) + 1, '\0');
    vformat_into(&text[0], full + 1, format, again);
    va_end(again);
    use(static_cast<const char*>(text.c_str()), static_cast<std::size_t>(full));
}

// Messages (fatal errors, warnings) are cut to this many characters; a
// longer message still gets its line.
constexpr std::size_t message_limit = 10240 - 1;

// The fatal errors a run can end with, and their layout. A fatal error
// unwinds to the top of the run as a run_failure, which prints it there.
// Each form has two texts: the classic form prints "Error: " and its
// classic text on a line of its own, and after a form marked
// blank_line_after one empty line more: it always has, and scripts compare
// its output byte for byte. The option form prints "quillex: LIBRARY: "
// and its option text, and never an empty line. In both texts {1}, {2}
// and {3} stand for the arguments the comment names, in that order.
// Running out of memory is no fatal error of this table: it throws
// allocation_failure, which the top of the run reports as "not enough
// memory" after releasing what the run held.
enum class fatal : int {
    cannot_open,          // the path, why
    directory_not_opened, // the path
    not_an_ar_file,       // the path, what the file is instead
    read_failed,          // the path, why
    truncated_read,       // the path, why, what was cut short
    no_temporary_file,    // why
    output_not_opened,    // the name, why
    output_is_directory,  // the name
    output_not_written,   // the name, why
    walk_truncated,       // what was cut short
    walk_read_failed,     // what could not be read
    walk_bad_header,      // where
    bad_aix_chain,        // where
    bad_module_definition,  // the path, the line and what is wrong with it
    bad_pe_image,         // the path, what is wrong
};

struct fatal_form {
    fatal which;
    const char* classic;
    const char* option;
    bool blank_line_after;
};

constexpr fatal_form fatal_forms[] = {
    {fatal::cannot_open, "Can't open file {1}", "cannot open: {2}", true},
    {fatal::directory_not_opened, "Can't open file {1}", "is a directory", true},
    {fatal::not_an_ar_file, "{1}: not an ar file", "{2}", true},
    {fatal::read_failed, "{1}: {2}", "cannot read: {2}", true},
    {fatal::truncated_read, "{1}: {2}", "truncated archive: {3}", true},
    {fatal::no_temporary_file, "Could not create a temporary file: {1}",
     "cannot create a temporary file: {1}", true},
    {fatal::output_not_opened, "Could not open output file {1}", "cannot create {1}: {2}", true},
    {fatal::output_is_directory, "Could not open output file {1}", "{1} is a directory", true},
    {fatal::output_not_written, "Could not write output file {1}: {2}", "cannot write {1}: {2}", true},
    {fatal::walk_truncated, "read error", "truncated archive: {1}", false},
    {fatal::walk_read_failed, "read error", "cannot read {1}", false},
    {fatal::walk_bad_header, "bad archive", "bad archive: {1}", false},
    {fatal::bad_aix_chain, "bad archive format", "bad archive format: {1}", false},
    {fatal::bad_module_definition, "{1}: {2}", "{2}", true},
    {fatal::bad_pe_image, "{1}: bad PE image: {2}", "bad PE image: {2}", true},
};

// A form's text with its arguments in place; a text longer than
// message_limit characters is cut there.
std::string fatal_text(const char* form_text, std::string_view first, std::string_view second,
                       std::string_view third);

// Ends the run with the error of the given form.
[[noreturn]] void fatal_error(fatal which, std::string_view first = {},
                              std::string_view second = {}, std::string_view third = {});

int scan_string(const char* input, const char* format, ...);

// strftime of a time in seconds since 1970 in local time; 0 on failure.
int64_t format_time(char* dest, int64_t size, const char* strftime_format, int32_t seconds);

// The quoted character column of a dump line for n bytes (at most 16);
// output needs n + 4 bytes.
void hex_row_text(const uint8_t* bytes, int n, char* output);
