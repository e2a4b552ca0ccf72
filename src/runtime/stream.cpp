// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/stream.h"
#include <cstdlib>
std::FILE* file_open_shared(const char*, const char*, int) { std::abort(); }
std::FILE* file_open_read(const char* path) { return std::fopen(path, "rb"); }
int file_close(std::FILE* stream) { return std::fclose(stream); }
int64_t file_read(std::FILE* stream, void* dest, int64_t n) { return std::fread(dest, 1, n, stream); }
int file_seek(std::FILE* stream, int64_t offset, int origin) { return fseeko(stream, offset, origin); }
int64_t file_tell(std::FILE* stream) { return ftello(stream); }
int64_t file_size(std::FILE*) { std::abort(); }
void* reverse_bytes(void*, int64_t) { std::abort(); }
uint64_t swap64(uint64_t) { std::abort(); }
