// Bytes of an input held in memory: a member the archive walk does not
// hold in its window, or a library read whole from a pipe. Both are read
// through this one helper, so both check a size against what exists
// before allocating, and both report running out of memory the one way
// every allocation does, by throwing allocation_failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "runtime/input_file.h"

enum class held_fill {
    ended,   // the stream ended: everything it gave is held
    full,    // limit bytes are held and the stream may go on
    failed,  // a read failed; last_error_code says why
};

class held_bytes {
public:
    const uint8_t* data() const { return storage_.get(); }
    int64_t size() const { return size_; }
    // Storage for at least n bytes in all, keeping the ones held. It is
    // kept from use to use, so a library of many large members costs one
    // allocation, not one each.
    void reserve(int64_t n);
    // The storage, held bytes and all, taken out; this is left empty.
    std::unique_ptr<uint8_t[]> release();

private:
    friend bool held_read_exact(held_bytes& held, linput* input, int64_t n);
    friend held_fill held_fill_from(held_bytes& held, std::FILE* stream, int64_t limit);
    std::unique_ptr<uint8_t[]> storage_;
    int64_t capacity_ = 0;
    int64_t size_ = 0;
};

// Replaces what is held by the next n bytes of input. False when the read
// comes up short, and false, having allocated nothing, when the input
// holds fewer than n bytes from its position on (last_error_code then
// says the end of the file was reached).
bool held_read_exact(held_bytes& held, linput* input, int64_t n);

// Adds what the stream gives until it ends or limit bytes are held. The
// storage grows by doubling from 64 KiB, never past limit.
held_fill held_fill_from(held_bytes& held, std::FILE* stream, int64_t limit);
