// Thin operations on C library streams, recording failures in
// last_error_code.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int share_deny_none = 0x40;

// Reports a bad mode or an empty path through errno, not last_error_code.
std::FILE* file_open_shared(const char* path, const char* mode, int share_flag);
std::FILE* file_open_read(const char* path);
int file_close(std::FILE* stream);
int64_t file_read(std::FILE* stream, void* dest, int64_t n);
int file_seek(std::FILE* stream, int64_t offset, int origin);
int64_t file_tell(std::FILE* stream);
// Raises an internal error on a null stream, where file_tell returns -1.
int64_t file_size(std::FILE* stream);
void* reverse_bytes(void* buffer, int64_t n);
