// Thin operations on C library streams. Each failure is recorded in
// last_error_code so that callers need only look at the result.
#include "runtime/stream.h"

#include <cerrno>

#include "runtime/encoding.h"
#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/platform.h"

// A bad mode or an empty path leaves EINVAL in errno alone; last_error_code is set by
// file_open_read, not here. The mode is converted first, so a null mode returns before path is
// looked at.
std::FILE* file_open_shared(const char* path, const char* mode, int share_flag) {
    grow_wstring wide_mode;
    if (!mode || !utf8_to_utf16(wide_mode, mode)) {
        errno = EINVAL;
        return nullptr;
    }
    grow_wstring wide_path = utf8_to_wide_system(path);
    // A single unit is only the terminator: an empty name opens nothing.
    if (wide_path.count < 2) {
        errno = EINVAL;
        return nullptr;
    }
    // A count of 0 means there is no converted text to point at, so an empty literal is passed
    // instead of data.
    const char16_t* mode_text = wide_mode.count ? wide_mode.data : u"";
    return platform_open_shared(wide_path.data, mode_text, share_flag);
}

std::FILE* file_open_read(const char* path) {
    // N is the Microsoft C runtime's mode letter for a file that child processes do not inherit.
    std::FILE* stream = file_open_shared(path, "rbN", share_deny_none);
    if (!stream) set_last_error_code(error_system);
    return stream;
}

int file_close(std::FILE* stream) {
    if (!stream) {
        fail_null_stream();
        return -1;
    }
    // fclose ends the stream's life even when it fails, so the caller must not use or close it
    // again after a nonzero result.
    int result = std::fclose(stream);
    if (result != 0) set_last_error_code(error_system);
    return result;
}

int64_t file_read(std::FILE* stream, void* dest, int64_t n) {
    check_size(n);
    if (!stream) {
        fail_null_stream();
        return -1;
    }
    if (n == 0) return 0;
    size_t got = std::fread(dest, 1, static_cast<size_t>(n), stream);
    // A short read still returns what it got: asking for 100 bytes with 60 left returns 60 and
    // records error_end_of_file. Only a null stream gives -1.
    if (static_cast<int64_t>(got) < n)
        set_last_error_code(std::feof(stream) ? error_end_of_file : error_system);
    return static_cast<int64_t>(got);
}

int file_seek(std::FILE* stream, int64_t offset, int origin) {
    if (!stream) {
        fail_null_stream();
        return -1;
    }
    int result = platform_seek(stream, offset, origin);
    if (result != 0) set_last_error_code(error_system);
    return result;
}

int64_t file_tell(std::FILE* stream) {
    if (!stream) {
        fail_null_stream();
        return -1;
    }
    int64_t position = platform_tell(stream);
    if (position == -1) set_last_error_code(error_system);
    return position;
}

int64_t file_size(std::FILE* stream) {
    if (!stream) raise_internal_error(internal_null_stream);
    int64_t position = file_tell(stream);
    // The size is the position at the end of the stream, so the caller's own position has to be
    // taken before this seek.
    file_seek(stream, 0, SEEK_END);
    int64_t size = file_tell(stream);
    // The caller's position matters more than whether it can be restored.
    file_seek(stream, position, SEEK_SET);
    return size;
}

void* reverse_bytes(void* buffer, int64_t n) {
    check_size(n);
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    // Swapping pairs up to n / 2 leaves an odd middle byte in place: for n = 5, bytes 0 and 4 and
    // then 1 and 3 change places.
    for (int64_t i = 0; i < n / 2; ++i) {
        unsigned char b = bytes[i];
        bytes[i] = bytes[n - 1 - i];
        bytes[n - 1 - i] = b;
    }
    return buffer;
}
