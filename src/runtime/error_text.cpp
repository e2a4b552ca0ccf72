// Per-thread error codes of the runtime operations and their texts.
#include "runtime/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/platform.h"

namespace {

thread_local int32_t current_code = error_none;
// Each text lives until the next call that refills its buffer on this
// thread, so callers on other threads never see it change.
constexpr size_t message_buffer_size = 1024;
thread_local char system_text[message_buffer_size];
thread_local char unknown_code_text[40];

}  // namespace

void fail_null_stream() {
    errno = EBADF;
    set_last_error_code(error_system);
}

int32_t last_error_code() { return current_code; }

int32_t set_last_error_code(int32_t code) { return current_code = code; }

const char* error_text(int32_t code) {
    if (code == -1) code = current_code;
    switch (code) {
    case error_none: return "No error";
    case error_system: return system_error_text(-1);
    case error_disk_full: return "Disk is full";
    case error_end_of_file: return "Read attempt past file end";
    default: break;
    }
    std::snprintf(unknown_code_text, sizeof unknown_code_text, "Unknown error code %d", code);
    return unknown_code_text;
}

const char* system_error_text(int errnum) {
    if (errnum == -1) errnum = errno;
    char message[message_buffer_size];
    message[0] = 0;
    if (platform_strerror(errnum, message, sizeof message) != 0)
        std::snprintf(message, sizeof message, "unknown error code %d", errnum);
    // Do not trust the platform to terminate a message that filled the buffer.
    const void* zero = std::memchr(message, 0, sizeof message);
    size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - message)
                         : sizeof message - 1;
    std::memcpy(system_text, message, length);
    system_text[length] = 0;
    return system_text;
}
