// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/files.h"
#include <cstdlib>
std::FILE* file_open(const char*, const char*) { std::abort(); }
int64_t file_write(std::FILE*, const void*, int64_t) { std::abort(); }
bool file_exists(const char*) { std::abort(); }
bool dir_exists(const char*) { std::abort(); }
bool env_lookup(const char*, grow_string*) { std::abort(); }
bool random_bytes(void*, int64_t) { std::abort(); }
char* make_temp_name(char*, int64_t) { std::abort(); }
std::FILE* open_temp_file() { std::abort(); }
