// A reader over bytes in memory that cannot read past its size. Its first
// failure sticks: later reads give 0, so a parser can read a whole header
// and check once.
#pragma once

#include <cstdint>
#include <string_view>

struct byte_reader {
    const uint8_t* data;
    int64_t size;
    int64_t pos;
    bool big_endian;
    bool failed;
};

inline byte_reader make_reader(const uint8_t* data, int64_t size, bool big_endian = false) {
    return byte_reader{data, size < 0 ? 0 : size, 0, big_endian, false};
}

inline bool reader_has(const byte_reader& r, int64_t n) {
    // Subtract, never add: a hostile n must not wrap the sum.
    return !r.failed && n >= 0 && n <= r.size - r.pos;
}

// Moves to an absolute offset; fails when it lies outside the bytes.
bool reader_seek(byte_reader& r, int64_t offset);
bool reader_skip(byte_reader& r, int64_t n);
uint8_t reader_u8(byte_reader& r);
uint16_t reader_u16(byte_reader& r);
uint32_t reader_u32(byte_reader& r);
uint64_t reader_u64(byte_reader& r);
// Exactly n bytes as a reader of their own (same byte order).
byte_reader reader_take(byte_reader& r, int64_t n);
// A zero-terminated text whose terminator lies inside the bytes; out
// excludes the terminator.
bool reader_cstring(byte_reader& r, std::string_view& out);
