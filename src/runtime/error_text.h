// Per-thread codes of runtime failures and their texts.
#pragma once

#include <cstdint>

enum : int32_t {
    error_none = 0,
    error_system = 1,       // errno holds the detail
    error_disk_full = 2,    // a write stopped short after writing something
    error_end_of_file = 3,  // a read stopped at the end of the file
};

int32_t last_error_code();
int32_t set_last_error_code(int32_t code);
// Text of a code; -1 means the current code. Valid until the next call.
const char* error_text(int32_t code = -1);
// The C library's text for an errno value; -1 means the current errno.
const char* system_error_text(int errnum = -1);

// How every stream operation fails when handed a null stream: as a closed
// descriptor would, errno EBADF and last_error_code error_system.
void fail_null_stream();
