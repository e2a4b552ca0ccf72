// Allocation with defined failure behaviour, the growable array with its one
// growth rule, bounded copies into fixed buffers, and LEB128 numbers.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

// Thrown when memory runs out. It unwinds the library's conversion, which
// the driver catches as any bad_alloc and reports as "not enough memory".
struct allocation_failure : std::bad_alloc {
    const char* what() const noexcept override { return "bad allocation"; }
};

void* mem_alloc(int64_t size);  // null on failure or size 0
void mem_free(void* block);

// Grows a block of element_size-byte elements so that it holds at least
// need elements: the new capacity is the larger of need and twice *capacity.
// capacity is the array's capacity field (null: Internal error 2676); it is
// updated and the new data pointer returned.
void* grow_storage(uint64_t* capacity, void* data, uint64_t need, uint64_t element_size);

// {data, count, capacity}; elements are plain bytes, moved by byte copy.
template <typename T>
struct grow_array {
    T* data = nullptr;
    uint64_t count = 0;
    uint64_t capacity = 0;

    grow_array() = default;
    ~grow_array() { mem_free(data); }
    grow_array(const grow_array&) = delete;
    grow_array& operator=(const grow_array&) = delete;
    grow_array(grow_array&& other) noexcept
        : data(std::exchange(other.data, nullptr)),
          count(std::exchange(other.count, 0)),
          capacity(std::exchange(other.capacity, 0)) {}
    grow_array& operator=(grow_array&& other) noexcept {
        if (this != &other) {
            mem_free(data);
            data = std::exchange(other.data, nullptr);
            count = std::exchange(other.count, 0);
            capacity = std::exchange(other.capacity, 0);
        }
        return *this;
    }
};

// Text whose count includes the terminating zero; count 0 is the empty text.
using grow_string = grow_array<char>;
// UTF-16 text, counted the same way.
using grow_wstring = grow_array<char16_t>;

// Makes room for at least need elements; never shrinks.
template <typename T>
T* array_reserve(grow_array<T>& array, uint64_t need) {
    if (need > array.capacity)
        array.data = static_cast<T*>(grow_storage(&array.capacity, array.data, need, sizeof(T)));
    return array.data;
}

// A larger count adds zero-filled elements; a smaller one only lowers count.
template <typename T>
void array_resize(grow_array<T>& array, uint64_t n) {
    if (n > array.count) {
        array_reserve(array, n);
        std::memset(static_cast<void*>(array.data + array.count), 0, (n - array.count) * sizeof(T));
    }
    array.count = n;
}

// The text of a string ("" when it is empty).
inline const char* string_text(const grow_string& s) { return s.count ? s.data : ""; }

char* string_assign(grow_string& s, const char* bytes, int64_t n);
void wstring_push_unit(grow_wstring& s, char16_t unit);

// Names (symbols, DLLs, versions, files) are cut at this many characters.
// Producers keep them far shorter; the limit lets them live in fixed
// buffers of max_name_length + 1 bytes, and keeps a string table without a
// zero byte from making every name run on to the end of its member.
constexpr size_t max_name_length = 1023;

// Copies into a buffer of size bytes (terminator included), cutting silently.
char* copy_bounded(char* dest, const char* src, int64_t size);
// As copy_bounded; returns the position of the terminating zero.
char* copy_bounded_end(char* dest, const char* src, int64_t size);
// Appends after the text already in dest, within size bytes in all.
char* append_bounded(char* dest, const char* src, int64_t size);

// Reads one LEB128 number of width 16, 32 or 64 bits. On success stores the
// value (when dest is not null), moves *cursor past it and returns true;
// otherwise leaves both unchanged.
bool read_leb128(void* dest, int width, bool is_signed, const uint8_t** cursor, const uint8_t* end);
