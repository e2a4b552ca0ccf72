// UTF-8 inside, UTF-16 at the platform's file interfaces, and a bounded copy
// that never leaves half a character behind.
#include "runtime/encoding.h"

#include <cstring>

#include "runtime/failure.h"
#include "runtime/platform.h"

namespace {

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// Length of a text, looking at no more than limit bytes.
size_t bounded_length(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

}  // namespace

bool utf8_to_utf16(grow_wstring& out, const char* text) {
    array_reserve(out, 16);
    if (!text) return false;
    const char* cursor = text;
    for (;;) {
        int32_t cp = utf8_decode_char(&cursor);
        if (cp == 0) return true;
        if (cp < 0) return false;
        if (cp < 0x10000) {
            wstring_push_unit(out, static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            wstring_push_unit(out, static_cast<char16_t>(0xD800 | (cp >> 10)));
            wstring_push_unit(out, static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        }
    }
}

grow_wstring utf8_to_wide_system(const char* text) {
    grow_wstring result;
    int needed = platform_utf8_to_wide(text, nullptr, 0);
    if (needed <= 0) return result;
    array_reserve(result, static_cast<uint64_t>(needed) + 1);
    int got = platform_utf8_to_wide(text, result.data, needed + 1);
    if (got <= 0) return result;
    result.data[got] = 0;  // the spare unit: terminated even if got is short
    result.count = static_cast<uint64_t>(got);
    return result;
}

bool copy_utf8_bounded(char* dest, const char* src, int64_t size) {
    check_size(size);
    if (size == 0) raise_internal_error(internal_empty_utf8_destination);
    if (!src) src = "";
    size_t room = static_cast<size_t>(size);
    size_t length = bounded_length(src, room);
    if (length < room) {
        std::memmove(dest, src, length + 1);  // the source may overlap
        return true;
    }
    size_t kept = room - 1;
    std::memmove(dest, src, kept);
    dest[kept] = 0;
    if (kept == 0 || static_cast<unsigned char>(dest[kept - 1]) < 0x80) return false;
    // Find where the last sequence starts; a UTF-8 character has at most
    // three continuation bytes.
    size_t start = kept - 1;
    for (int steps = 0; steps < 3 && start > 0 && is_continuation(static_cast<unsigned char>(dest[start])); ++steps)
        --start;
    const char* cursor = dest + start;
    if (utf8_decode_char(&cursor) == -1) dest[start] = 0;
    return false;
}
