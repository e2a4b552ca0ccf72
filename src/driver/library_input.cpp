// Libraries from pipes: the readers seek, a pipe cannot, so its bytes are
// kept first and read back as a file.
#include "driver/library_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/error_text.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/platform.h"
#include "runtime/stream.h"

namespace {

// Both the least buffer grow allocates, unless the limit is smaller, and the size of one read once
// the data goes to a temporary file.
constexpr int64_t copy_chunk_size = 64 * 1024;

struct stream_closer {
    void operator()(std::FILE* stream) const { file_close(stream); }
};
using stream_ptr = std::unique_ptr<std::FILE, stream_closer>;

struct memory_copy {
    std::unique_ptr<uint8_t[]> bytes;
    int64_t size = 0;
    int64_t capacity = 0;
};

std::FILE* open_named(const char* path) {
    if (std::strcmp(path, "-") != 0) return file_open_read(path);
    std::FILE* stream = platform_open_stdin();
    if (!stream) set_last_error_code(error_system);
    return stream;
}

// Reads up to n bytes, fewer only where the stream ends.
int64_t read_chunk(std::FILE* source, const char* path, uint8_t* dest, int64_t n) {
    int64_t got = file_read(source, dest, n);
    // A short count alone does not tell an end from a failure, so the error code decides, and
    // callers may take a short result as the end of the stream.
    if (got < n && last_error_code() != error_end_of_file)
        fatal_error("%s: %s\n", path, error_text(-1));
    return std::max<int64_t>(got, 0);
}

// Doubles the buffer, from 64 KiB up, but not past limit: with a limit of 100 KiB the capacities
// are 64 KiB, then 100 KiB. The caller has size below limit, so the new buffer has room for at
// least one more byte.
void grow(memory_copy& copy, int64_t limit) {
    int64_t capacity = std::min(std::max(copy.capacity * 2, copy_chunk_size), limit);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(capacity)]);
    if (copy.size) std::memcpy(bytes.get(), copy.bytes.get(), static_cast<size_t>(copy.size));
    copy.bytes = std::move(bytes);
    copy.capacity = capacity;
}

// Reads into memory until the stream ends (true) or limit bytes are held.
bool read_into_memory(std::FILE* source, const char* path, int64_t limit, memory_copy& copy) {
    while (copy.size < limit) {
        if (copy.size == copy.capacity) grow(copy, limit);
        int64_t wanted = copy.capacity - copy.size;
        int64_t got = read_chunk(source, path, copy.bytes.get() + copy.size, wanted);
        copy.size += got;
        if (got < wanted) return true;
    }
    // Reaching the limit leaves open whether the stream has more; the caller has to read on to
    // find out.
    return false;
}

[[noreturn]] void temp_file_failed(int errnum) {
    fatal_error("Could not create a temporary file: %s\n", system_error_text(errnum));
}

void write_or_fail(std::FILE* temp, const uint8_t* bytes, int64_t n) {
    if (file_write(temp, bytes, n) != n) temp_file_failed(errno);
}

// The held bytes, then the rest of the stream from its first chunk on.
linput* spill_to_temp(std::FILE* source, const char* path, memory_copy& head,
                      uint8_t* chunk, int64_t got) {
    stream_ptr temp(open_temp_file());
    if (!temp) temp_file_failed(errno);
    write_or_fail(temp.get(), head.bytes.get(), head.size);
    // The head is in the file now; its memory, up to the whole limit, is given back before the
    // rest is copied.
    head.bytes.reset();
    while (got > 0) {
        write_or_fail(temp.get(), chunk, got);
        if (got < copy_chunk_size) break;  // the stream ended; no read after its end
        got = read_chunk(source, path, chunk, copy_chunk_size);
    }
    // Writing left the position at the end, and the input has to be read from the first byte.
    // Until release, temp owns the file and closes it if a step fails.
    if (file_seek(temp.get(), 0, SEEK_SET) != 0) temp_file_failed(errno);
    return linput_from_stream(temp.release());
}

linput* read_whole(std::FILE* source, const char* path, int64_t memory_limit) {
    memory_copy head;
    if (read_into_memory(source, path, memory_limit, head))
        return linput_from_memory(std::move(head.bytes), head.size);
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[copy_chunk_size]);
    // Tells a pipe of exactly memory_limit bytes from a longer one: with nothing more to read, the
    // copy stays in memory and no temporary file is made.
    int64_t got = read_chunk(source, path, chunk.get(), copy_chunk_size);
    if (got == 0) return linput_from_memory(std::move(head.bytes), head.size);
    return spill_to_temp(source, path, head, chunk.get(), got);
}

}  // namespace

linput* open_library_input(const char* path, int64_t memory_limit) {
    stream_ptr stream(open_named(path));
    if (!stream) return nullptr;
    // A stream that can seek is handed over uncopied; otherwise the source is closed on return, as
    // the result has its own copy.
    if (platform_can_seek(stream.get())) return linput_from_stream(stream.release());
    return read_whole(stream.get(), path, memory_limit);
}
