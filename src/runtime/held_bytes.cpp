#include "runtime/held_bytes.h"

#include <algorithm>
#include <cstring>

#include "runtime/buffers.h"
#include "runtime/error_text.h"
#include "runtime/stream.h"

namespace {

constexpr int64_t first_stream_capacity = 64 * 1024;

}  // namespace

void held_bytes::reserve(int64_t n) {
    if (n <= capacity_) return;
    // Nothing to keep: the old storage goes first, so that the two are
    // never held at once.
    if (size_ == 0) {
        storage_.reset();
        capacity_ = 0;
    }
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
    if (!grown) throw allocation_failure();
    if (size_ > 0) std::memcpy(grown.get(), storage_.get(), static_cast<size_t>(size_));
    storage_ = std::move(grown);
    capacity_ = n;
}

std::unique_ptr<uint8_t[]> held_bytes::release() {
    capacity_ = size_ = 0;
    return std::move(storage_);
}

bool held_read_exact(held_bytes& held, linput* input, int64_t n) {
    const int64_t position = linput_seek(input, 0, seek_cur);
    if (n < 0 || position < 0 || n > linput_size(input) - position) {
        set_last_error_code(error_end_of_file);
        return false;
    }
    held.size_ = 0;
    held.reserve(n);
    if (linput_read(input, held.storage_.get(), n) != n) return false;
    held.size_ = n;
    return true;
}

held_fill held_fill_from(held_bytes& held, std::FILE* stream, int64_t limit) {
    while (held.size_ < limit) {
        if (held.size_ == held.capacity_)
            held.reserve(std::min(std::max(held.capacity_ * 2, first_stream_capacity), limit));
        const int64_t wanted = held.capacity_ - held.size_;
        const int64_t got = file_read(stream, held.storage_.get() + held.size_, wanted);
        if (got > 0) held.size_ += got;
        if (got < wanted) return last_error_code() == error_end_of_file ? held_fill::ended : held_fill::failed;
    }
    return held_fill::full;
}
