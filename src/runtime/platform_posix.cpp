// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/platform.h"
#include <cstdlib>
const char platform_path_separator = '/';
const char platform_int64_modifier[] = "ll";
std::FILE* platform_open_shared(const char16_t*, const char16_t*, int) { std::abort(); }
std::FILE* platform_open_temp(const char16_t*) { std::abort(); }
int platform_seek(std::FILE*, int64_t, int) { std::abort(); }
int64_t platform_tell(std::FILE*) { std::abort(); }
int platform_utf8_to_wide(const char*, char16_t*, int) { std::abort(); }
void platform_lock_process() { std::abort(); }
void platform_unlock_process() { std::abort(); }
int platform_dupenv(const char*, char**, std::size_t*) { std::abort(); }
uint32_t platform_temp_path(char16_t*, uint32_t) { std::abort(); }
uint32_t platform_file_attributes(const char16_t*) { std::abort(); }
bool platform_random_bytes(void*, std::size_t) { std::abort(); }
bool platform_debugger_present() { return false; }
void platform_breakpoint() {}
bool platform_localtime(int64_t, std::tm*) { std::abort(); }
int platform_strerror(int, char*, std::size_t) { std::abort(); }
