// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/buffers.h"
#include <cstdlib>
void* mem_alloc(int64_t size) { return size > 0 ? std::malloc(size) : nullptr; }
void* mem_alloc_checked(int64_t size) { void* p = mem_alloc(size); if (!p) throw allocation_failure(); return p; }
void mem_free(void* block) { std::free(block); }
void* grow_storage(uint64_t* capacity, void* data, uint64_t need, uint64_t element_size) {
    uint64_t n = need > *capacity * 2 ? need : *capacity * 2;
    void* p = std::realloc(data, n * element_size); if (!p) throw allocation_failure(); *capacity = n; return p; }
char* string_assign(grow_string& s, const char* bytes, int64_t n) { array_reserve(s, n + 1); std::memcpy(s.data, bytes, n); s.data[n] = 0; s.count = n + 1; return s.data; }
void string_resize(grow_string&, int64_t) { std::abort(); }
void string_push_char(grow_string&, char) { std::abort(); }
void string_append(grow_string&, const char*, int64_t) { std::abort(); }
void wstring_push_unit(grow_wstring&, char16_t) { std::abort(); }
char* copy_bounded(char* dest, const char* src, int64_t size) { std::strncpy(dest, src, size - 1); dest[size - 1] = 0; return dest; }
char* copy_bounded_end(char*, const char*, int64_t) { std::abort(); }
char* append_bounded(char*, const char*, int64_t) { std::abort(); }
bool read_leb128(void*, int, bool, const uint8_t**, const uint8_t*) { std::abort(); }
