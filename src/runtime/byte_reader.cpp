#include "runtime/byte_reader.h"

namespace {

uint64_t read_unsigned(byte_reader& r, int width) {
    if (!reader_has(r, width)) {
        r.failed = true;
        return 0;
    }
    const uint8_t* p = r.data + r.pos;
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        int shift = r.big_endian ? 8 * (width - 1 - i) : 8 * i;
        value |= static_cast<uint64_t>(p[i]) << shift;
    }
    r.pos += width;
    return value;
}

}  // namespace

bool reader_seek(byte_reader& r, int64_t offset) {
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

uint8_t reader_u8(byte_reader& r) { return static_cast<uint8_t>(read_unsigned(r, 1)); }
uint16_t reader_u16(byte_reader& r) { return static_cast<uint16_t>(read_unsigned(r, 2)); }
uint32_t reader_u32(byte_reader& r) { return static_cast<uint32_t>(read_unsigned(r, 4)); }
uint64_t reader_u64(byte_reader& r) { return read_unsigned(r, 8); }

byte_reader reader_take(byte_reader& r, int64_t n) {
    if (!reader_has(r, n)) {
        r.failed = true;
        return byte_reader{r.data, 0, 0, r.big_endian, true};
    }
    byte_reader part{r.data + r.pos, n, 0, r.big_endian, false};
    r.pos += n;
    return part;
}

bool reader_cstring(byte_reader& r, std::string_view& out) {
    if (r.failed) return false;
    for (int64_t i = r.pos; i < r.size; ++i) {
        if (r.data[i] == 0) {
            out = std::string_view(reinterpret_cast<const char*>(r.data + r.pos),
                                   static_cast<size_t>(i - r.pos));
            r.pos = i + 1;
            return true;
        }
    }
    r.failed = true;
    return false;
}
