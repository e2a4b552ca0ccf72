// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/messages.h"
#include <cstdio>
#include <cstdlib>
int message_handler(int, ...) { return 0; }
message_handler_fn const message_handler_slot = message_handler;
const bool debugger_attached = false;
const char* strip_directives(const char* format) { return format; }
int handler_print(const char* format, ...) { va_list ap; va_start(ap, format); int r = std::vprintf(format, ap); va_end(ap); return r; }
int vhandler_print(const char* format, va_list args) { return std::vprintf(format, args); }
int report_warning(const char* format, ...) { std::printf("Warning: "); va_list ap; va_start(ap, format); std::vprintf(format, ap); va_end(ap); std::printf("\n"); return 0; }
void fatal_error(const char* format, ...) { std::printf("Error: "); va_list ap; va_start(ap, format); std::vprintf(format, ap); va_end(ap); std::printf("\n"); exit_run(1); }
void internal_error(int number) { fatal_error("Oops! internal error %d occurred.", number); }
void raise_internal_error(int number) { internal_error(number); }
void exit_run(int status) { std::exit(status); }
