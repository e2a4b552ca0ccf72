// Names compared and hashed a word at a time (runtime/byte_words.h): the
// registry and the listings look at every name of every import, most of
// them a few words long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/byte_words.h"

// The order of std::string_view's compare (unsigned bytes, a prefix first),
// without a call per comparison: most names differ within their first
// words. The last word may overlap the one before it, whose bytes are
// equal in both. The writer asks it once per import, to learn whether a
// DLL's names come in order (every bench row with imports).
inline bool name_less(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        const uint64_t x = ordered_word(a.data() + i), y = ordered_word(b.data() + i);
        if (x != y) return x < y;
    }
    if (i < common && common >= 8) {
        const uint64_t x = ordered_word(a.data() + common - 8), y = ordered_word(b.data() + common - 8);
        if (x != y) return x < y;
        i = common;
    }
    for (; i < common; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

// Equal names, without a call per comparison: the registry asks it of
// every import's DLL name (short, win32-600k).
inline bool name_equal(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n == 0) return true;
    if (n < 8) return short_word(a.data(), n) == short_word(b.data(), n);
    for (size_t i = 0; i + 8 < n; i += 8)
        if (little_word(a.data() + i) != little_word(b.data() + i)) return false;
    return little_word(a.data() + n - 8) == little_word(b.data() + n - 8);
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
// to the low ones that pick a table's slot. The listing hashes every name
// that comes out of name order (win32-unsorted).
inline uint32_t name_hash(std::string_view name) {
    const size_t n = name.size();
    uint64_t h = (n + 1) * 0x9E3779B97F4A7C15u;
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) h = (h ^ little_word(name.data() + i)) * 0xD6E8FEB86659FD93u;
        h ^= little_word(name.data() + n - 8);
    } else if (n > 0) {
        h ^= short_word(name.data(), n);
    }
    return static_cast<uint32_t>(name_hash_mix(h));
}
