// Output files, the existence tests, the environment, the random source and
// temporary files.
#include "runtime/files.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/encoding.h"
#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/format.h"
#include "runtime/paths.h"
#include "runtime/platform.h"

namespace {

// The file part of temporary names and of staging names.
constexpr char temp_template[] = "zud12345.tmp";
static_assert(sizeof temp_template == platform_staging_name_size, "a staging name is a file part");
constexpr int64_t temp_name_size = 260;
// Every name in use costs one more attempt; so many taken names mean the
// directory is unusable, and the exclusive create of the caller fails then.
constexpr int temp_name_attempts = 10000;
// Exclusive creation can still lose a race for a name that was free when
// it was checked.
constexpr int temp_open_attempts = 100;

// Used only when the random source fails: seeded from the clock at its
// first use, then counting on for the rest of the process.
uint32_t temp_name_counter = 0;

uint32_t next_counter_value() {
    if (temp_name_counter == 0) {
        uint32_t seconds = static_cast<uint32_t>(std::time(nullptr));
        uint32_t noise = static_cast<uint32_t>(std::rand() % 1000);
        temp_name_counter = (seconds * 1000u + noise) % 100000u;
    } else {
        ++temp_name_counter;
    }
    return temp_name_counter;
}

uint32_t default_temp_number() {
    uint32_t number;
    if (!random_bytes(&number, sizeof number)) return next_counter_value();
    // The block's address adds a little per-process variation.
    void* block = mem_alloc(16);
    number ^= static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
    mem_free(block);
    return number;
}

temp_number_fn temp_number_source = default_temp_number;

// The five characters that replace the template's digits.
void temp_digits(char digits[6]) {
    uint32_t number = temp_number_source();
    if (number > 0x1FFFF) number = (number & 0x1FFFF) ^ (number >> 17);
    // Numbers up to 131071 can have six digits; the 6-byte buffer keeps five.
    format_into(digits, 6, "%05u", number);
}

// "zud", five fresh digits and ".tmp", with its terminating zero.
void temp_file_part(char* part) {
    std::memcpy(part, temp_template, sizeof temp_template);
    char number[6];
    temp_digits(number);
    std::memcpy(part + 3, number, 5);
}

uint32_t attributes_of(const char* path) {
    grow_wstring wide = utf8_to_wide_system(path);
    if (wide.count < 2) return platform_invalid_attributes;
    return platform_file_attributes(wide.data);
}

// The temporary directory as the platform names it, in UTF-8.
void platform_temp_dir(grow_string& dir) {
    char path[temp_name_size];
    uint32_t length = platform_temp_path(path, temp_name_size);
    if (length == 0 || length >= temp_name_size) length = 0;
    string_assign(dir, path, length);
}

// Length of a directory name without its trailing separators, which the
// join drops.
size_t joined_dir_length(const char* dir) {
    size_t n = std::strlen(dir);
    while (n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) --n;
    return n;
}

}  // namespace

int64_t file_write(std::FILE* stream, const void* bytes, int64_t n) {
    check_size(n);
    if (!stream) {
        fail_null_stream();
        return -1;
    }
    if (n == 0) return 0;
    size_t written = std::fwrite(bytes, 1, static_cast<size_t>(n), stream);
    if (static_cast<int64_t>(written) < n)
        set_last_error_code(written > 0 ? error_disk_full : error_system);
    return static_cast<int64_t>(written);
}

bool file_exists(const char* path) {
    uint32_t attributes = attributes_of(path);
    return attributes != platform_invalid_attributes && !(attributes & platform_directory_attribute);
}

bool dir_exists(const char* path) {
    uint32_t attributes = attributes_of(path);
    return attributes != platform_invalid_attributes && (attributes & platform_directory_attribute);
}

bool env_lookup(const char* name, grow_string* value) {
    char* copy = nullptr;
    std::size_t size = 0;
    platform_lock_process();
    int error = platform_dupenv(name, &copy, &size);
    platform_unlock_process();
    bool set = error == 0 && size != 0 && copy;
    if (set && value) string_assign(*value, copy, static_cast<int64_t>(std::strlen(copy)));
    std::free(copy);
    return set;
}

bool random_bytes(void* buffer, int64_t n) {
    check_size(n);
    return platform_random_bytes(buffer, static_cast<std::size_t>(n));
}

void set_temp_number_source(temp_number_fn source) {
    temp_number_source = source ? source : default_temp_number;
}

char* make_temp_name(char* buffer, int64_t size) {
    check_size(size);
    grow_string dir;
    if (!env_lookup("TMPDIR", &dir)) platform_temp_dir(dir);
    const char* directory = dir_exists(string_text(dir)) ? string_text(dir) : ".";
    // The name must be the directory, a separator and the whole template:
    // a name cut short would put the file somewhere else.
    const size_t name_length = joined_dir_length(directory) + 1 + std::strlen(temp_template);
    if (name_length >= static_cast<uint64_t>(size)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    copy_utf8_bounded(buffer, directory, size);
    path_join(buffer, size, buffer, temp_template, nullptr);
    char* file_part = buffer + std::strlen(buffer) - std::strlen(temp_template);
    for (int attempt = 0; attempt < temp_name_attempts; ++attempt) {
        temp_file_part(file_part);
        if (!file_exists(buffer)) break;
    }
    return buffer;
}

std::FILE* open_temp_file() {
    char name[temp_name_size];
    for (int attempt = 0; attempt < temp_open_attempts; ++attempt) {
        if (!make_temp_name(name, sizeof name)) break;
        grow_wstring wide;
        if (!utf8_to_utf16(wide, name) || wide.count < 2) {
            errno = EINVAL;
            break;
        }
        std::FILE* stream = platform_open_temp(wide.data);
        // Unbuffered, so that a write that does not fit on the disk fails
        // at once, and the Input file's buffer is the only one.
        if (stream && std::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
            std::fclose(stream);
            errno = ENOMEM;
            stream = nullptr;
            break;
        }
        if (stream) return stream;
        if (errno != EEXIST) break;
    }
    set_last_error_code(error_system);
    return nullptr;
}

output_status file_write_whole(const char* path, const void* bytes, int64_t n) {
    check_size(n);
    grow_wstring wide = utf8_to_wide_system(path);
    if (wide.count < 2) {
        errno = EINVAL;
        return output_not_created;
    }
    platform_output* out = platform_output_create(wide.data, temp_file_part);
    if (!out) return output_not_created;
    if (!platform_output_write(out, bytes, static_cast<size_t>(n))) {
        int saved = errno;
        platform_output_discard(out);
        errno = saved;
        return output_not_written;
    }
    return platform_output_commit(out) ? output_written : output_not_written;
}
