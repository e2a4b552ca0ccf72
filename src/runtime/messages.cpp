#include "runtime/messages.h"

#include <cstdio>

namespace {

// Message texts are cut to fit here; a longer message still gets its line.
constexpr int64_t report_buffer_size = 10240;

}  // namespace

int vhandler_print(const char* format, va_list args) {
    print_stream(stdout, format, args);
    return 0;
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
    char buffer[report_buffer_size];
    vformat_into(buffer, sizeof buffer, format, args);
    va_end(args);
    std::printf("Warning: %s\n", buffer);
    return 0;
}
