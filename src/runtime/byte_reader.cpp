/*
 * Moves and variable-length reads over a bounded block: a step that does not fit sets failed and
 * leaves pos alone, and no later seek clears it.
 */
#include "runtime/byte_reader.h"

#include <cstring>

#include "runtime/buffers.h"

bool reader_seek(byte_reader& r, int64_t offset) {
    // An offset equal to size is valid: it is the end position.
    if (r.failed || offset < 0 || offset > r.size) {
        r.failed = true;
        return false;
    }
    r.pos = offset;
    return true;
}

bool reader_skip(byte_reader& r, int64_t n) {
    if (!reader_has(r, n)) {
        r.failed = true;
        return false;
    }
    r.pos += n;
    return true;
}

bool reader_cstring(byte_reader& r, std::string_view& out) {
    if (r.failed || r.pos >= r.size) {
        r.failed = true;
        return false;
    }
    const uint8_t* start = r.data + r.pos;
    const void* zero = std::memchr(start, 0, static_cast<size_t>(r.size - r.pos));
    if (!zero) {
        r.failed = true;
        return false;
    }
    size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - start);
    // The view borrows the reader's bytes, so it must not outlive them.
    out = std::string_view(reinterpret_cast<const char*>(start), length);
    // Also steps over the zero: "ab" at pos 4 leaves pos 7.
    r.pos += static_cast<int64_t>(length) + 1;
    return true;
}

bool reader_uleb128(byte_reader& r, uint64_t& value) {
    if (r.failed) return false;
    const uint8_t* cursor = reader_here(r);
    // Fails on a number cut off by the end or wider than 64 bits, with value unchanged.
    if (!read_leb128(&value, 64, false, &cursor, r.data + r.size)) {
        r.failed = true;
        return false;
    }
    r.pos = cursor - r.data;
    return true;
}
