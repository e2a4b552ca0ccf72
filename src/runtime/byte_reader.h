// A reader over bytes in memory that cannot read past its size. Its first
// failure sticks: later reads give 0, so a parser can read a whole header
// and check once.
#pragma once

#include <cstdint>
#include <cstring>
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
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool host_little_endian = true;
#else
constexpr bool host_little_endian = false;
#endif

// A whole 2, 4 or 8-byte field in one load, turned round when its order
// is not the host's.
template <typename T>
inline uint64_t load_whole(const uint8_t* p, bool big_endian) {
    T value;
    std::memcpy(&value, p, sizeof value);
    if (!big_endian) return value;
    if (sizeof value == 2) return __builtin_bswap16(static_cast<uint16_t>(value));
    if (sizeof value == 4) return __builtin_bswap32(static_cast<uint32_t>(value));
    return __builtin_bswap64(static_cast<uint64_t>(value));
}

// The `width` bytes (1 to 8) at p as a number in the given byte order: the
// one place where bytes are put together into numbers. The caller has
// checked that they exist. Inline: with a constant width it folds into a
// plain load, which the compiler does not make of the byte loop alone.
inline uint64_t load_uint(const uint8_t* p, int width, bool big_endian) {
    if (host_little_endian) {
        if (width == 2) return load_whole<uint16_t>(p, big_endian);
        if (width == 4) return load_whole<uint32_t>(p, big_endian);
        if (width == 8) return load_whole<uint64_t>(p, big_endian);
    }
    uint64_t value = 0;
    if (big_endian)
        for (int i = 0; i < width; ++i) value = (value << 8) | p[i];
    else
        for (int i = width - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// A field of `width` bytes (1 to 8) in the reader's byte order. Every parser
// reads its headers field by field through this.
inline uint64_t reader_uint(byte_reader& r, int width) {
    if (width < 1 || width > 8 || !reader_has(r, width)) {
        r.failed = true;
        return 0;
    }
    const uint8_t* p = r.data + r.pos;
    r.pos += width;
    // A constant width lets each common field become one load.
    switch (width) {
    case 8: return load_uint(p, 8, r.big_endian);
    case 4: return load_uint(p, 4, r.big_endian);
    case 2: return load_uint(p, 2, r.big_endian);
    default: return load_uint(p, width, r.big_endian);
    }
}

inline uint8_t reader_u8(byte_reader& r) { return static_cast<uint8_t>(reader_uint(r, 1)); }
inline uint16_t reader_u16(byte_reader& r) { return static_cast<uint16_t>(reader_uint(r, 2)); }
inline uint32_t reader_u32(byte_reader& r) { return static_cast<uint32_t>(reader_uint(r, 4)); }
// Exactly n bytes as a reader of their own (same byte order). Inline: it
// is taken once per table entry.
inline byte_reader reader_take(byte_reader& r, int64_t n) {
    if (!reader_has(r, n)) {
        r.failed = true;
        return byte_reader{r.data, 0, 0, r.big_endian, true};
    }
    byte_reader part{r.data + r.pos, n, 0, r.big_endian, false};
    r.pos += n;
    return part;
}
// A zero-terminated text whose terminator lies inside the bytes; out
// excludes the terminator.
bool reader_cstring(byte_reader& r, std::string_view& out);
// An unsigned LEB128 number of at most 64 bits. On failure the position
// stays at the number, so a caller can show the bytes that did not decode.
bool reader_uleb128(byte_reader& r, uint64_t& value);

// Where the position is in the bytes, and how many are left after it; for
// handing the rest to a dump or a search.
inline const uint8_t* reader_here(const byte_reader& r) { return r.data + r.pos; }
inline int64_t reader_left(const byte_reader& r) { return r.size - r.pos; }
