// The Message handler: warnings, fatal errors and Internal errors, all
// printed on standard output.
#pragma once

#include <cstdarg>
#include <cstdint>

#if defined(__GNUC__)
#define QX_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define QX_PRINTF(format_index, first_arg)
#endif

enum message_request : int {
    print_request = 23,   // (const char* format, va_list* args)
    report_request = 24,  // (int severity, const char* format, va_list* args)
};

enum message_severity : int {
    severity_internal = 0,
    severity_info = 1,
    severity_warning = 2,
    severity_error = 3,
    severity_no_memory = 4,
    severity_feedback = 5,
    severity_readerror = 6,
    severity_writeerror = 7,
    severity_filestruct = 8,
    severity_wait = 9,
    severity_hide = 10,
    severity_replace = 11,
};

using message_handler_fn = int (*)(int request, ...);

// The process-wide Message handler slot; all reporting goes through it.
extern message_handler_fn const message_handler_slot;
// Whether a debugger was attached when the process started.
extern const bool debugger_attached;

int message_handler(int request, ...);

// Skips the leading front-end directive lines of a message format.
const char* strip_directives(const char* format);

int handler_print(const char* format, ...) QX_PRINTF(1, 2);
int vhandler_print(const char* format, va_list args);
int report_warning(const char* format, ...) QX_PRINTF(1, 2);
[[noreturn]] void fatal_error(const char* format, ...) QX_PRINTF(1, 2);
[[noreturn]] void internal_error(int number);
// Breakpoint first when a debugger is attached, then internal_error.
[[noreturn]] void raise_internal_error(int number);
[[noreturn]] void exit_run(int status);
// The status a run ends with once standard output is flushed: 1 when it
// could not all be written (a full disk, a closed descriptor), with one
// line on standard error saying so.
int finish_standard_output(int status);

// The program leaves through exit(). A harness that runs many conversions in
// one process (the fuzz target) installs a hook that unwinds to itself
// instead; the hook must not return.
using exit_hook_fn = void (*)(int status);
void set_exit_hook(exit_hook_fn hook);

// Internal error 1225 when a size or count is negative.
inline void check_size(int64_t size) {
    if (size < 0) raise_internal_error(1225);
}
