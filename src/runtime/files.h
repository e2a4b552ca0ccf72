// Output files, existence tests, the environment, and temporary files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/buffers.h"

int64_t file_write(std::FILE* stream, const void* bytes, int64_t n);
bool file_exists(const char* path);
bool dir_exists(const char* path);
bool env_lookup(const char* name, grow_string* value);
bool random_bytes(void* buffer, int64_t n);
// The name of a new temporary file in the temporary directory: the
// directory, a separator, "zud", five digits and ".tmp". Null with errno
// ENAMETOOLONG when that does not fit in size bytes. The staging names of
// output files are made the same way, without the directory.
char* make_temp_name(char* buffer, int64_t size);
// The source of the raw numbers behind the digits of temporary and staging
// names (by default the random source, or a counter when that fails).
// Tests replace it to make names collide; null restores the default.
using temp_number_fn = uint32_t (*)();
void set_temp_number_source(temp_number_fn source);
// A new temporary file for reading and writing, gone once it is closed.
std::FILE* open_temp_file();

// Writes bytes as the whole content of the file path (a file name, in the
// current directory or after a directory's name), in place of whatever had
// that name, or leaves that name as it was: the file is staged in the same
// directory, every write is checked, and it is put in place in one step. errno tells why when the result is not output_written.
enum output_status : int {
    output_written = 0,
    output_not_created = 1,  // no file could be made for that name
    output_not_written = 2,  // the file could not be written or named
};
output_status file_write_whole(const char* path, const void* bytes, int64_t n);
