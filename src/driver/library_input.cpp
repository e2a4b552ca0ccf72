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
#include "runtime/held_bytes.h"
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

std::FILE* open_named(const char* path) {
    if (std::strcmp(path, "-") != 0) return file_open_read(path);
    std::FILE* stream = platform_open_stdin();
    if (!stream) set_last_error_code(error_system);
    return stream;
}

[[noreturn]] void read_failed(const char* path) { fatal_error(fatal::read_failed, path, error_text(-1)); }

// Reads up to n bytes, fewer only where the stream ends.
int64_t read_chunk(std::FILE* source, const char* path, uint8_t* dest, int64_t n) {
    int64_t got = file_read(source, dest, n);
    if (got < n && last_error_code() != error_end_of_file) read_failed(path);
    return std::max<int64_t>(got, 0);
}

[[noreturn]] void temp_file_failed(int errnum) {
    fatal_error(fatal::no_temporary_file, system_error_text(errnum));
}

void write_or_fail(std::FILE* temp, const uint8_t* bytes, int64_t n) {
    if (file_write(temp, bytes, n) != n) temp_file_failed(errno);
}

// The held bytes, then the rest of the stream from its first chunk on.
linput* spill_to_temp(std::FILE* source, const char* path, held_bytes& head,
                      uint8_t* chunk, int64_t got) {
    stream_ptr temp(open_temp_file());
    if (!temp) temp_file_failed(errno);
    write_or_fail(temp.get(), head.data(), head.size());
    head.release();
    while (got > 0) {
        write_or_fail(temp.get(), chunk, got);
        if (got < copy_chunk_size) break;  // the stream ended; no read after its end
        got = read_chunk(source, path, chunk, copy_chunk_size);
    }
    if (file_seek(temp.get(), 0, SEEK_SET) != 0) temp_file_failed(errno);
    return linput_from_stream(temp.release());
}

linput* held_input(held_bytes& held) {
    const int64_t size = held.size();
    return linput_from_memory(held.release(), size);
}

linput* read_whole(std::FILE* source, const char* path, int64_t memory_limit) {
    held_bytes head;
    const held_fill fill = held_fill_from(head, source, memory_limit);
    if (fill == held_fill::failed) read_failed(path);
    if (fill == held_fill::ended) return held_input(head);
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[copy_chunk_size]);
    int64_t got = read_chunk(source, path, chunk.get(), copy_chunk_size);
    if (got == 0) return held_input(head);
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
