// The Input file: the random-access byte source every reader works on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

enum : int32_t {
    linput_local_stream = 1,
    linput_memory = 2,  // all its bytes in its buffer; no stream
    linput_memory_view = 3,  // as linput_memory, but the bytes stay the caller's
};

// Reads are served from the Input file's own buffer and seeks only move its
// position, so the many small reads and seeks of the readers cost no system
// call each; the stream is touched when the buffer has to be refilled.
constexpr int64_t linput_buffer_size = 64 * 1024;

struct linput {
    int32_t kind;
    std::FILE* stream;     // owned; null in memory
    int64_t position;      // where the next read starts
    int64_t size;          // -1 until first asked for
    uint8_t* buffer;       // owned, linput_buffer_size bytes; in memory
                           // the whole content (may be null when empty),
                           // owned unless the Input file is a view
    int64_t buffer_start;  // file offset of buffer[0]
    int64_t buffer_length; // valid bytes in the buffer
};

enum seek_origin : int { seek_set = 0, seek_cur = 1, seek_end = 2 };

linput* linput_from_stream(std::FILE* stream);
// An Input file over the first size bytes of bytes, which it takes over:
// input that could not be read twice, kept whole.
linput* linput_from_memory(std::unique_ptr<uint8_t[]> bytes, int64_t size);
// An Input file over size bytes that stay the caller's and must outlive
// it, made in place: it allocates nothing and is not closed. A member's
// bytes are read through one without being copied anywhere.
linput linput_over_bytes(const uint8_t* bytes, int64_t size);
void linput_close(linput* input);
// Any read: through the buffer, refilling it, or around it.
int64_t linput_read_any(linput* input, void* dest, int64_t n);
// A read the buffer holds whole, the readers' many small ones, is a copy
// and nothing more; any other goes the long way.
inline int64_t linput_read(linput* input, void* dest, int64_t n) {
    if (input && n > 0 && input->position >= input->buffer_start &&
        n <= input->buffer_length - (input->position - input->buffer_start)) {
        std::memcpy(dest, input->buffer + (input->position - input->buffer_start),
                    static_cast<size_t>(n));
        input->position += n;
        return n;
    }
    return linput_read_any(input, dest, n);
}
// Any seek, checked against overflow and a bad origin.
int64_t linput_seek_any(linput* input, int64_t offset, int origin);
// Seeks only move the position; the readers' most common two, to an offset
// from the start and asking where the position is, need no checks.
inline int64_t linput_seek(linput* input, int64_t offset, int origin) {
    if (input && origin == seek_set && offset >= 0) return input->position = offset;
    if (input && origin == seek_cur && offset == 0) return input->position;
    return linput_seek_any(input, offset, origin);
}
int64_t linput_size(linput* input);
// 0 when all n bytes arrived (reversed when swap is set), else -1.
int linput_read_exact(linput* input, void* dest, int64_t n, bool swap);

// Closes the Input file when its owner goes, also when a run is unwound.
struct linput_closer {
    void operator()(linput* input) const { linput_close(input); }
};
using linput_ptr = std::unique_ptr<linput, linput_closer>;
