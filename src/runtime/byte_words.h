// Bytes eight (or, with SSE2, sixteen) at a time: the one home of the word
// tricks that the archive walk, the short import reader, the registry and
// the listings use to look at names without a byte loop. Every bench row
// passes each member's header name through them, and each import's names
// (short, win32-shaped, win32-600k, win32-unsorted) several times.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/byte_reader.h"

constexpr uint64_t byte_ones = 0x0101010101010101u;
constexpr uint64_t byte_highs = 0x8080808080808080u;

// Eight bytes in memory order, the first the lowest: one load.
inline uint64_t little_word(const uint8_t* p) { return load_uint(p, 8, false); }
inline uint64_t little_word(const char* p) { return little_word(reinterpret_cast<const uint8_t*>(p)); }

// Eight bytes as a number that orders as they do, compared as unsigned
// bytes one after the other: the first the highest. One load and a swap.
inline uint64_t ordered_word(const char* p) { return load_uint(reinterpret_cast<const uint8_t*>(p), 8, true); }

// The bytes of a text shorter than eight (and not empty) as one word: two
// overlapping halves, or for one to three bytes the first, middle and last,
// repeated. Every byte of the text is in the word and every byte of the
// word is one of the text's, so two texts of one length are equal exactly
// when their words are; no load reaches past the text.
inline uint64_t short_word(const char* bytes, size_t n) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    if (n >= 4) return load_uint(p, 4, false) | load_uint(p + n - 4, 4, false) << 32;
    const uint64_t quarter = uint64_t{p[0]} | uint64_t{p[n / 2]} << 8 | uint64_t{p[n - 1]} << 16 |
                             uint64_t{p[0]} << 24;
    return quarter | quarter << 32;
}

// Which byte of a word (0 the lowest) holds the lowest or the highest set
// bit of bits, which must not be 0.
inline int lowest_byte_index(uint64_t bits) { return __builtin_ctzll(bits) / 8; }
inline int highest_byte_index(uint64_t bits) { return (63 - __builtin_clzll(bits)) / 8; }

// The high bits of the lowest n (0 to 8) bytes of a word.
inline uint64_t first_byte_highs(int64_t n) {
    return n >= 8 ? byte_highs : byte_highs & ((uint64_t{1} << (8 * n)) - 1);
}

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

// The high bit of each byte that is no ASCII digit, exact in every byte:
// x is below 10 just for a digit, and adding 0x76 to its low seven bits
// sets the high bit from 10 on without a carry into the next.
inline uint64_t non_digit_bytes(uint64_t word) {
    const uint64_t x = word ^ (byte_ones * '0');
    return (((x & ~byte_highs) + byte_ones * 0x76) | x) & byte_highs;
}

// The first zero byte at or after from and before size, or size when
// there is none.
inline int64_t zero_at_or_after(const uint8_t* bytes, int64_t from, int64_t size) {
    int64_t i = from;
    for (; i + 8 <= size; i += 8)
        if (const uint64_t zeros = zero_bytes(little_word(bytes + i))) return i + lowest_byte_index(zeros);
    while (i < size && bytes[i] != 0) ++i;
    return i;
}

// The high bit of each control byte, below 0x20 or 0x7F: exact for the
// lowest of them, as bytes_below is.
inline uint64_t control_bytes(uint64_t word) { return bytes_below(word, 0x20) | bytes_equal(word, 0x7F); }

#if defined(__SSE2__)
// The control bytes of sixteen, one bit each, the first the lowest: x86-64
// always has SSE2, and names are often longer than two words.
inline uint32_t control_bytes_16(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(below, del)));
}
#endif

// The first control byte (a zero byte among them) at or after from and
// before size, or size when there is none. The bytes past the last whole
// block are taken in one more block ending at size, shifted down so that
// only they are looked at; what is shifted in stands beyond them.
inline int64_t control_at_or_after(const uint8_t* bytes, int64_t from, int64_t size) {
    int64_t i = from;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16)
        if (const uint32_t found = control_bytes_16(bytes + i)) return i + __builtin_ctz(found);
    if (i >= size) return size;
    if (size >= 16) {
        const uint32_t found = control_bytes_16(bytes + size - 16) >> (i - (size - 16));
        return found ? i + __builtin_ctz(found) : size;
    }
#endif
    for (; i + 8 <= size; i += 8)
        if (const uint64_t found = control_bytes(little_word(bytes + i))) return i + lowest_byte_index(found);
    if (i >= size) return size;
    if (size < 8) {
        while (i < size && !(bytes[i] < 0x20 || bytes[i] == 0x7F)) ++i;
        return i;
    }
    const uint64_t rest = little_word(bytes + size - 8) >> (8 * (i - (size - 8)));
    const uint64_t found = control_bytes(rest);
    const int64_t at = found ? i + lowest_byte_index(found) : size;
    return at < size ? at : size;
}
