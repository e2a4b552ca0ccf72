#include "runtime/byte_reader.h"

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
