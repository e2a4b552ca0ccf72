// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/paths.h"
#include <cstdlib>
const char* path_file_part(const char*) { std::abort(); }
char* path_file_part(char*) { std::abort(); }
char* path_set_ext(char*, int64_t, const char*, const char*) { std::abort(); }
char* path_join(char*, int64_t, const char*, ...) { std::abort(); }
char* string_tolower(char*) { std::abort(); }
