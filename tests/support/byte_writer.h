// Builds test inputs field by field in either byte order, as bytes or as
// the text the Input file helpers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

// Writes value as `width` bytes (1 to 8) in the given byte order at `at`,
// growing the buffer with zeros when it is shorter.
template <typename Buffer>
void put_uint(Buffer& out, uint64_t at, uint64_t value, int width, bool big_endian) {
    const size_t start = static_cast<size_t>(at);
    if (out.size() < start + static_cast<size_t>(width)) out.resize(start + width, 0);
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (big_endian ? width - 1 - i : i);
        out[start + static_cast<size_t>(i)] =
            static_cast<typename Buffer::value_type>((value >> shift) & 0xFF);
    }
}

// A copy of the buffer with one field changed: a malformed case made from a
// valid one.
template <typename Buffer>
Buffer with_uint(Buffer b, uint64_t at, uint64_t value, int width, bool big_endian = false) {
    put_uint(b, at, value, width, big_endian);
    return b;
}

// value as `width` bytes in the given byte order.
inline std::string uint_bytes(uint64_t value, int width, bool big_endian) {
    std::string out;
    put_uint(out, 0, value, width, big_endian);
    return out;
}

template <typename Buffer>
struct basic_writer {
    Buffer out;
    bool big = false;

    basic_writer& uint(uint64_t v, int width) {
        put_uint(out, out.size(), v, width, big);
        return *this;
    }
    basic_writer& u8(uint8_t v) { return uint(v, 1); }
    basic_writer& u16(uint16_t v) { return uint(v, 2); }
    basic_writer& u32(uint32_t v) { return uint(v, 4); }
    basic_writer& u64(uint64_t v) { return uint(v, 8); }
    basic_writer& raw(const Buffer& b) {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
    basic_writer& text(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    basic_writer& zeros(size_t n) {
        out.insert(out.end(), n, 0);
        return *this;
    }
};

using writer = basic_writer<bytes>;
using text_writer = basic_writer<std::string>;
