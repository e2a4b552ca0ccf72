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
// Every parser reads its headers field by field through these, so they are
// inline: the byte loops fold into plain loads.
template <typename T, int width>
inline T reader_unsigned(byte_reader& r) {
    if (!reader_has(r, width)) {
        r.failed = true;
        return 0;
    }
    const uint8_t* p = r.data + r.pos;
    r.pos += width;
    T value = 0;
    if (r.big_endian)
        for (int i = 0; i < width; ++i) value = static_cast<T>((value << 8) | p[i]);
    else
        for (int i = width - 1; i >= 0; --i) value = static_cast<T>((value << 8) | p[i]);
    return value;
}

inline uint8_t reader_u8(byte_reader& r) { return reader_unsigned<uint8_t, 1>(r); }
inline uint16_t reader_u16(byte_reader& r) { return reader_unsigned<uint16_t, 2>(r); }
inline uint32_t reader_u32(byte_reader& r) { return reader_unsigned<uint32_t, 4>(r); }
inline uint64_t reader_u64(byte_reader& r) { return reader_unsigned<uint64_t, 8>(r); }
// Exactly n bytes as a reader of their own (same byte order).
byte_reader reader_take(byte_reader& r, int64_t n);
// A zero-terminated text whose terminator lies inside the bytes; out
// excludes the terminator.
bool reader_cstring(byte_reader& r, std::string_view& out);
