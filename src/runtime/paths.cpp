// Path operations on fixed buffers. Names may come from archives, so every
// write position is checked against the buffer's end.
#include "runtime/paths.h"

#include <cstdarg>

#include "runtime/encoding.h"
#include "runtime/failure.h"
#include "runtime/platform.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Writes the separator at *w and moves on; a buffer filled to its last byte
// keeps its terminator there instead.
void put_separator(char*& w, char* end) {
    if (w >= end) raise_internal_error(internal_no_room_for_terminator);
    *w++ = platform_path_separator;
    if (w >= end) {
        w = end - 1;
        *w = 0;
    }
}

// Moves w back over trailing separators; true when it moved.
bool drop_trailing_separators(char*& w, char* start) {
    bool moved = false;
    while (w > start && is_separator(w[-1])) {
        --w;
        moved = true;
    }
    return moved;
}

}  // namespace

const char* path_file_part(const char* path) {
    if (!path || !*path) return path;
    const char* part = nullptr;
    for (const char* p = path; *p; ++p)
        if (is_separator(*p)) part = p + 1;
    if (part) return part;
    if (path[1] == ':') return path + 2;
    return path;
}

char* path_join(char* dest, int64_t size, const char* first, ...) {
    check_size(size);
    if (!dest) return nullptr;
    char* const end = dest + size;
    char* w = dest;
    bool dropped = false;
    va_list args;
    va_start(args, first);
    for (const char* part = first; part;) {
        if (part != w) copy_utf8_bounded(w, part, end - w);
        // A copied text ends inside the buffer; text that was already in
        // place is searched only up to the buffer's end.
        while (w < end && *w) ++w;
        if (drop_trailing_separators(w, dest)) dropped = true;
        const char* next = va_arg(args, const char*);
        if (next) {
            while (is_separator(*next)) ++next;
            put_separator(w, end);
        }
        part = next;
    }
    va_end(args);
    // A bare drive needs its separator to name the root, not the drive's
    // current directory.
    if (dropped && w - dest == 2 && dest[1] == ':') put_separator(w, end);
    if (w >= end) raise_internal_error(internal_join_overflow);
    *w = 0;
    return dest;
}

char* string_tolower(char* text) {
    if (!text) return nullptr;
    // Only A..Z change, whatever locale the process may be in.
    for (char* p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    return text;
}
