// Names taken eight bytes at a time: the registry and the listings look at
// every name of every import, most of them a few words long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline uint64_t name_load_word(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The bytes of a name shorter than eight (and not empty) as one word: two
// overlapping halves, or for one to three bytes the first, middle and last,
// repeated. Every byte of the name is in the word and every byte of the
// word is one of the name's.
inline uint64_t short_name_word(const char* bytes, size_t n) {
    if (n >= 4) {
        uint32_t low, high;
        std::memcpy(&low, bytes, sizeof low);
        std::memcpy(&high, bytes + n - 4, sizeof high);
        return low | uint64_t{high} << 32;
    }
    const uint64_t first = static_cast<unsigned char>(bytes[0]);
    const uint64_t middle = static_cast<unsigned char>(bytes[n / 2]);
    const uint64_t last = static_cast<unsigned char>(bytes[n - 1]);
    const uint64_t quarter = first | middle << 8 | last << 16 | first << 24;
    return quarter | quarter << 32;
}

// A word loaded from a name as a number that orders as its bytes do.
inline uint64_t name_word_order(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return word;
#else
    return __builtin_bswap64(word);
#endif
}

// The order of std::string_view's compare (unsigned bytes, a prefix first),
// without a call per comparison: most names differ within their first
// words. The last word may overlap the one before it, whose bytes are
// equal in both.
inline bool name_less(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        const uint64_t x = name_load_word(a.data() + i), y = name_load_word(b.data() + i);
        if (x != y) return name_word_order(x) < name_word_order(y);
    }
    if (i < common && common >= 8) {
        const uint64_t x = name_load_word(a.data() + common - 8), y = name_load_word(b.data() + common - 8);
        if (x != y) return name_word_order(x) < name_word_order(y);
        i = common;
    }
    for (; i < common; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

// Equal names, without a call per comparison.
inline bool name_equal(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n == 0) return true;
    if (n < 8) return short_name_word(a.data(), n) == short_name_word(b.data(), n);
    for (size_t i = 0; i + 8 < n; i += 8)
        if (name_load_word(a.data() + i) != name_load_word(b.data() + i)) return false;
    return name_load_word(a.data() + n - 8) == name_load_word(b.data() + n - 8);
}

// Spreads every bit of h over the low half too: a multiplication alone
// moves the bits of the last bytes only upwards, out of a table's index.
inline uint64_t name_hash_mix(uint64_t h) {
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93u;
    return h ^ h >> 32;
}

// A hash of the name for tables of names: every byte counts, the last
// word overlapping the one before it. A word costs one multiplication; the
// mix at the end brings the high bits, where a name's last bytes land, down
// to the low ones that pick a table's slot.
inline uint32_t name_hash(std::string_view name) {
    const size_t n = name.size();
    uint64_t h = (n + 1) * 0x9E3779B97F4A7C15u;
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) h = (h ^ name_load_word(name.data() + i)) * 0xD6E8FEB86659FD93u;
        h ^= name_load_word(name.data() + n - 8);
    } else if (n > 0) {
        h ^= short_name_word(name.data(), n);
    }
    return static_cast<uint32_t>(name_hash_mix(h));
}
