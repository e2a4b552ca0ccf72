// The Message handler and the reporting functions built on it. Everything
// is printed on standard output; the fatal severities end the run here.
#include "runtime/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/error_text.h"
#include "runtime/format.h"
#include "runtime/platform.h"

message_handler_fn const message_handler_slot = message_handler;
const bool debugger_attached = platform_debugger_present();

namespace {

// Message texts are cut to fit here; a longer message still gets its line.
constexpr int64_t report_buffer_size = 10240;

struct severity_row {
    const char* name;
    bool ends_run;
};

const severity_row severity_rows[] = {
    {"Internal", true},    {"Info", false},       {"Warning", false},
    {"Error", true},       {"No memory", true},   {"Feedback", false},
    {"readerror", true},   {"writeerror", true},  {"filestruct", true},
    {"wait", false},       {"hide", false},       {"replace", false},
};
constexpr int severity_count = sizeof severity_rows / sizeof severity_rows[0];

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_directive_line(const char* text) {
    return starts_with(text, "ICON ") || starts_with(text, "AUTOHIDE ") || starts_with(text, "@0:");
}

int print_text(const char* format, va_list* args) {
    print_stream(stdout, format, *args);
    return 0;
}

int report_text(int severity, const char* format, va_list* args) {
    if (severity == severity_hide) return 0;
    // No caller passes another severity; should one appear, it is a fault
    // of the program and ends the run rather than indexing past the table.
    if (severity < 0 || severity >= severity_count) severity = severity_internal;
    const char* text = strip_directives(format ? format : "<null>");
    char buffer[report_buffer_size];
    vformat_into(buffer, sizeof buffer, text, *args);
    std::printf("%s: %s\n", severity_rows[severity].name, buffer);
    if (severity_rows[severity].ends_run) exit_run(1);
    return 0;
}

}  // namespace

int message_handler(int request, ...) {
    va_list outer;
    va_start(outer, request);
    int result = 0;
    if (request == print_request) {
        const char* format = va_arg(outer, const char*);
        va_list* args = va_arg(outer, va_list*);
        result = print_text(format, args);
    } else if (request == report_request) {
        int severity = va_arg(outer, int);
        const char* format = va_arg(outer, const char*);
        va_list* args = va_arg(outer, va_list*);
        result = report_text(severity, format, args);
    }
    va_end(outer);
    return result;
}

const char* strip_directives(const char* format) {
    const char* text = format;
    for (;;) {
        if (is_directive_line(text)) {
            const char* line_end = std::strchr(text, '\n');
            if (!line_end) break;
            text = line_end + 1;
        } else if (starts_with(text, "HELP\n")) {
            const char* help_end = std::strstr(text, "ENDHELP\n");
            if (!help_end) break;
            text = help_end + std::strlen("ENDHELP\n");
        } else {
            break;
        }
    }
    return text;
}

int vhandler_print(const char* format, va_list args) {
    // The handler takes a pointer to the list; a va_list parameter may have
    // decayed to a pointer itself, so hand over a real va_list object.
    va_list copy;
    va_copy(copy, args);
    int result = message_handler_slot(print_request, format, &copy);
    va_end(copy);
    return result;
}

int handler_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vhandler_print(format, args);
    va_end(args);
    return result;
}

int report_warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = message_handler_slot(report_request, int{severity_warning}, format, &args);
    va_end(args);
    return result;
}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    message_handler_slot(report_request, int{severity_error}, format, &args);
    va_end(args);
    // The handler ends the run for this severity; this keeps the promise
    // never to return even if it did not.
    exit_run(1);
}

void internal_error(int number) {
    fatal_error("Oops! internal error %d occurred.", number);
}

void raise_internal_error(int number) {
    if (debugger_attached) platform_breakpoint();
    internal_error(number);
}

namespace {
exit_hook_fn exit_hook = nullptr;
}  // namespace

void set_exit_hook(exit_hook_fn hook) { exit_hook = hook; }

void exit_run(int status) {
    std::fflush(nullptr);
    if (exit_hook) exit_hook(status);
    std::exit(finish_standard_output(status));
}

int finish_standard_output(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    // Standard output is where everything else goes, so this one line is
    // the only use of standard error.
    int failure = errno;
    std::fprintf(stderr, "quillex: cannot write standard output: %s\n",
                 failure ? system_error_text(failure) : "write error");
    return 1;
}
