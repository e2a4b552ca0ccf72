// Bytes eight at a time: the word tricks the archive walk, the short
// import reader and the registry use to look at names without a byte loop.
#pragma once

#include <cstdint>

#include "runtime/byte_reader.h"

constexpr uint64_t byte_ones = 0x0101010101010101u;
constexpr uint64_t byte_highs = 0x8080808080808080u;

// Eight bytes in memory order, the first the lowest: one load.
inline uint64_t little_word(const uint8_t* p) { return load_uint(p, 8, false); }

// The high bit of bytes below n (n at most 0x80): set in some byte exactly
// when the word holds such a byte, and exact for the lowest of them; the
// bits above it can be wrong.
inline uint64_t bytes_below(uint64_t word, uint8_t n) {
    return (word - byte_ones * n) & ~word & byte_highs;
}
inline uint64_t zero_bytes(uint64_t word) { return bytes_below(word, 1); }
inline uint64_t bytes_equal(uint64_t word, uint8_t c) { return zero_bytes(word ^ (byte_ones * c)); }

// The high bit of each byte equal to c, exact in every byte (no borrow runs
// from one byte into the next).
inline uint64_t bytes_equal_exact(uint64_t word, uint8_t c) {
    const uint64_t lows = ~byte_highs;
    const uint64_t x = word ^ (byte_ones * c);
    return ~(((x & lows) + lows) | x | lows);
}

// The first zero byte at or after from and before size, or size when
// there is none.
inline int64_t zero_at_or_after(const uint8_t* bytes, int64_t from, int64_t size) {
    int64_t i = from;
    for (; i + 8 <= size; i += 8)
        if (const uint64_t zeros = zero_bytes(little_word(bytes + i)))
            return i + __builtin_ctzll(zeros) / 8;
    while (i < size && bytes[i] != 0) ++i;
    return i;
}
