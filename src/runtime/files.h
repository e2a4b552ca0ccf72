// Output files, existence tests, the environment, and temporary files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/buffers.h"

std::FILE* file_open(const char* path, const char* mode);
int64_t file_write(std::FILE* stream, const void* bytes, int64_t n);
bool file_exists(const char* path);
bool dir_exists(const char* path);
bool env_lookup(const char* name, grow_string* value);
bool random_bytes(void* buffer, int64_t n);
char* make_temp_name(char* buffer, int64_t size);
// The source of the raw numbers behind the digits of temporary names (by
// default the random source, or a counter when that fails). Tests replace
// it to make names collide; null restores the default.
using temp_number_fn = uint32_t (*)();
void set_temp_number_source(temp_number_fn source);
// A new temporary file for reading and writing, gone once it is closed.
std::FILE* open_temp_file();
