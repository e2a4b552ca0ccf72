// The Input file over a local stream. It adds nothing to the stream but
// ownership and the null checks every reader relies on.
#include "runtime/input_file.h"

#include "runtime/buffers.h"
#include "runtime/messages.h"
#include "runtime/stream.h"

linput* linput_open(const char* path) {
    std::FILE* stream = file_open_read(path);  // records the failure
    return stream ? linput_from_stream(stream) : nullptr;
}

linput* linput_from_stream(std::FILE* stream) {
    if (!stream) return nullptr;
    linput* input = static_cast<linput*>(mem_alloc_checked(sizeof(linput)));
    input->kind = linput_local_stream;
    input->stream = stream;
    return input;
}

void linput_close(linput* input) {
    if (!input) return;
    file_close(input->stream);
    mem_free(input);
}

int64_t linput_read(linput* input, void* dest, int64_t n) {
    if (!input) return -1;
    return file_read(input->stream, dest, n);
}

int64_t linput_seek(linput* input, int64_t offset, int origin) {
    if (!input || file_seek(input->stream, offset, origin) != 0) return -1;
    return file_tell(input->stream);
}

int64_t linput_size(linput* input) {
    if (!input) return -1;
    return file_size(input->stream);
}

int linput_read_exact(linput* input, void* dest, int64_t n, bool swap) {
    check_size(n);
    if (linput_read(input, dest, n) != n) return -1;
    if (swap) reverse_bytes(dest, n);
    return 0;
}
