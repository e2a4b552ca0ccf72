#include "idt/record_store.h"

#include <algorithm>

#include "runtime/buffers.h"
#include "runtime/platform.h"

namespace {

// The first slab serves a small library whole (the batch bench row's
// libraries of 20 imports take one); each later one doubles, up to the
// largest.
constexpr size_t first_slab_size = 64 * 1024;
constexpr size_t largest_slab_size = size_t{32} << 20;
// A slab this large comes after as much again has been filled: a store
// that large will use most of its huge pages.
constexpr size_t huge_slab_size = size_t{4} << 20;

}  // namespace

char* record_store::take(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) {
        const size_t size = std::max(std::max(next_slab_size_, first_slab_size), n);
        char* bytes = static_cast<char*>(platform_bulk_alloc(size, size >= huge_slab_size));
        if (!bytes) throw allocation_failure();
        slabs_.push_back(slab{bytes, size});
        at_ = bytes;
        end_ = bytes + size;
        next_slab_size_ = std::min(size * 2, largest_slab_size);
    }
    char* piece = at_;
    at_ += n;
    return piece;
}

void record_store::clear() {
    for (const slab& s : slabs_) platform_bulk_free(s.bytes, s.size);
    slabs_.clear();
    at_ = end_ = nullptr;
    next_slab_size_ = 0;
}
