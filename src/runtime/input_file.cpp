// The Input file over a local stream, with a read buffer of its own, or
// over bytes in memory, which are its buffer.
#include "runtime/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "runtime/buffers.h"
#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/stream.h"

namespace {

bool buffer_holds(const linput* input) {
    return input->position >= input->buffer_start &&
           input->position - input->buffer_start < input->buffer_length;
}

int64_t copy_from_buffer(linput* input, uint8_t* dest, int64_t n) {
    int64_t offset = input->position - input->buffer_start;
    int64_t count = std::min(n, input->buffer_length - offset);
    std::memcpy(dest, input->buffer + offset, static_cast<size_t>(count));
    input->position += count;
    return count;
}

// Reads n (> 0) bytes at the current position straight from the stream:
// into the buffer (dest null) or, for large requests, into the caller's
// memory.
int64_t read_stream(linput* input, uint8_t* dest, int64_t n) {
    if (file_seek(input->stream, input->position, seek_set) != 0) return -1;
    int64_t got = file_read(input->stream, dest ? dest : input->buffer, n);
    if (!dest) {
        input->buffer_start = input->position;
        input->buffer_length = std::max<int64_t>(got, 0);
    }
    return got;
}

}  // namespace

linput* linput_from_stream(std::FILE* stream) {
    if (!stream) return nullptr;
    linput* input = static_cast<linput*>(mem_alloc(sizeof(linput)));
    uint8_t* buffer = static_cast<uint8_t*>(mem_alloc(linput_buffer_size));
    if (!input || !buffer) {
        // The Input file owns the stream from here on, also when it
        // cannot be made.
        mem_free(input);
        mem_free(buffer);
        file_close(stream);
        throw allocation_failure();
    }
    input->kind = linput_local_stream;
    input->stream = stream;
    input->position = std::max<int64_t>(file_tell(stream), 0);
    input->size = -1;
    input->buffer = buffer;
    input->buffer_start = 0;
    input->buffer_length = 0;
    return input;
}

linput* linput_from_memory(std::unique_ptr<uint8_t[]> bytes, int64_t size) {
    check_size(size);
    linput* input = static_cast<linput*>(mem_alloc(sizeof(linput)));
    if (!input) throw allocation_failure();
    input->kind = linput_memory;
    input->stream = nullptr;
    input->position = 0;
    input->size = size;
    input->buffer = bytes.release();
    input->buffer_start = 0;
    input->buffer_length = size;
    return input;
}

linput linput_over_bytes(const uint8_t* bytes, int64_t size) {
    check_size(size);
    linput input{};
    input.kind = linput_memory_view;
    input.stream = nullptr;
    input.position = 0;
    input.size = size;
    // Reads only ever copy out of a memory buffer.
    input.buffer = const_cast<uint8_t*>(bytes);
    input.buffer_start = 0;
    input.buffer_length = size;
    return input;
}

void linput_close(linput* input) {
    // A view was made in place and owns nothing.
    if (!input || input->kind == linput_memory_view) return;
    if (input->kind == linput_memory) {
        delete[] input->buffer;
    } else {
        file_close(input->stream);
        mem_free(input->buffer);
    }
    mem_free(input);
}

int64_t linput_read_any(linput* input, void* dest, int64_t n) {
    if (!input) return -1;
    check_size(n);
    uint8_t* out = static_cast<uint8_t*>(dest);
    int64_t copied = 0;
    // A refill asks for a whole buffer and may stop at the end of the file
    // even though this read is satisfied; such a stop is no failure of it.
    const int32_t code_before = last_error_code();
    while (copied < n) {
        if (buffer_holds(input)) {
            copied += copy_from_buffer(input, out + copied, n - copied);
            continue;
        }
        // Past what the buffer holds, memory has nothing more to give.
        if (!input->stream) {
            set_last_error_code(error_end_of_file);
            break;
        }
        if (n - copied >= linput_buffer_size) {
            int64_t got = read_stream(input, out + copied, n - copied);
            if (got > 0) {
                copied += got;
                input->position += got;
            }
            break;
        }
        if (read_stream(input, nullptr, linput_buffer_size) <= 0) break;
    }
    if (copied == n) set_last_error_code(code_before);
    return copied;
}

int64_t linput_seek_any(linput* input, int64_t offset, int origin) {
    if (!input) return -1;
    int64_t base = 0;
    if (origin == seek_cur) base = input->position;
    if (origin == seek_end) base = linput_size(input);
    bool fits = origin >= seek_set && origin <= seek_end && base >= 0 &&
                (offset >= 0 ? offset <= INT64_MAX - base : base + offset >= 0);
    if (!fits) {
        errno = EINVAL;
        set_last_error_code(error_system);
        return -1;
    }
    input->position = base + offset;
    return input->position;
}

int64_t linput_size(linput* input) {
    if (!input) return -1;
    if (input->size < 0) input->size = file_size(input->stream);
    return input->size;
}

int linput_read_exact(linput* input, void* dest, int64_t n, bool swap) {
    check_size(n);
    if (linput_read(input, dest, n) != n) return -1;
    if (swap) reverse_bytes(dest, n);
    return 0;
}
