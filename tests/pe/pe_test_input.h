// Runs the PE readers over bytes made in a test, from a heap copy of
// exactly their size, so that the address sanitizer sees any read past it.
#pragma once

#include <cstring>
#include <memory>

#include "runtime/input_file.h"
#include "support/byte_writer.h"

struct pe_test_input {
    std::unique_ptr<uint8_t[]> copy;
    linput input;

    explicit pe_test_input(const bytes& b, size_t n = SIZE_MAX) {
        if (n > b.size()) n = b.size();
        if (n > 0) {
            copy.reset(new uint8_t[n]);
            std::memcpy(copy.get(), b.data(), n);
        }
        input = linput_over_bytes(copy.get(), static_cast<int64_t>(n));
    }
    linput* get() { return &input; }
};
