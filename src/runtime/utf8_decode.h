// Decoding one UTF-8 character, for the platform layer and the encodings
// above it alike: it needs nothing but the bytes.
#pragma once

#include <cstdint>

namespace utf8_detail {

struct lead_class {
    int extra;        // continuation bytes that follow
    int32_t payload;  // bits of the lead byte that carry the value
    int32_t minimum;  // smallest value not overlong
    int32_t maximum;
};

inline bool classify_lead(unsigned char lead, lead_class& c) {
    if (lead >= 0xC0 && lead <= 0xDF) c = {1, lead & 0x1F, 0x80, 0x7FF};
    else if (lead >= 0xE0 && lead <= 0xEF) c = {2, lead & 0x0F, 0x800, 0xFFFF};
    else if (lead >= 0xF0 && lead <= 0xF7) c = {3, lead & 0x07, 0x10000, 0x10FFFF};
    else return false;
    return true;
}

}  // namespace utf8_detail

// Decodes one character and moves *cursor past it; 0 at the terminator and
// -1 for an invalid sequence (overlong, above U+10FFFF or cut short), both
// leaving *cursor unchanged. Encoded surrogates are decoded as they stand.
inline int32_t utf8_decode_char(const char** cursor) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    if (p[0] == 0) return 0;
    if (p[0] < 0x80) {
        ++*cursor;
        return p[0];
    }
    utf8_detail::lead_class c;
    if (!utf8_detail::classify_lead(p[0], c)) return -1;
    int32_t value = c.payload;
    for (int i = 1; i <= c.extra; ++i) {
        // The terminator is no continuation byte, so a cut text stops here.
        if ((p[i] & 0xC0) != 0x80) return -1;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < c.minimum || value > c.maximum) return -1;
    *cursor += c.extra + 1;
    return value;
}
