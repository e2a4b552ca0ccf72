// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/error_text.h"
#include <cstdlib>
#include <cstring>
#include <cerrno>
static thread_local int32_t current_code = 0;
int32_t last_error_code() { return current_code; }
int32_t set_last_error_code(int32_t code) { return current_code = code; }
const char* error_text(int32_t code) { if (code == -1) code = current_code; if (code == 3) return "Read attempt past file end"; if (code == 0) return "No error"; return system_error_text(); }
const char* system_error_text(int errnum) { return std::strerror(errnum == -1 ? errno : errnum); }
