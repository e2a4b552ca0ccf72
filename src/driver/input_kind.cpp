#include "driver/input_kind.h"

#include <cerrno>
#include <cstring>

#include "def/module_definition.h"
#include "pe/pe_image.h"

namespace {

struct magic_row {
    const char* magic;
    int64_t size;
    input_kind kind;
};

constexpr magic_row magics[] = {
    {"!<arch>\n", 8, input_kind::ar_archive},
    {"!<bout>\n", 8, input_kind::ar_archive},
    {"!<elf_>\n", 8, input_kind::ar_archive},
    {"<aiaff>\n", 8, input_kind::aix_small_archive},
    {"<bigaf>\n", 8, input_kind::aix_big_archive},
    {"!<thin>\n", 8, input_kind::thin_archive},
    {"\x1f\x8b", 2, input_kind::gzip_data},
    {"BZh", 3, input_kind::bzip2_data},
    {"\xfd" "7zXZ\0", 6, input_kind::xz_data},
    {"\x28\xb5\x2f\xfd", 4, input_kind::zstd_data},
};

}  // namespace

input_kind input_kind_of_bytes(const uint8_t* bytes, int64_t n) {
    for (const magic_row& row : magics)
        if (n >= row.size && std::memcmp(bytes, row.magic, static_cast<size_t>(row.size)) == 0)
            return row.kind;
    return input_kind::unknown;
}

namespace {

// Text kinds are told by their first statement, which must stand in the
// first 4 KiB.
input_kind input_kind_of_text(linput* input) {
    uint8_t head[4096];
    const int64_t got = linput_read(input, head, sizeof head);
    linput_seek(input, 0, seek_set);
    if (got > 0 && def_is_module_definition(head, got)) return input_kind::module_definition;
    return input_kind::unknown;
}

}  // namespace

input_kind input_kind_of(linput* input) {
    uint8_t first[input_magic_size];
    if (linput_seek(input, 0, seek_set) != 0) return input_kind::unknown;
    errno = 0;
    const int64_t got = linput_read(input, first, input_magic_size);
    // Reading a directory fails so on POSIX; on Windows it cannot be
    // opened at all.
    if (got <= 0 && errno == EISDIR) return input_kind::directory;
    linput_seek(input, 0, seek_set);
    const input_kind by_magic = input_kind_of_bytes(first, got);
    if (by_magic != input_kind::unknown) return by_magic;
    if (got >= 2 && first[0] == 'M' && first[1] == 'Z' && pe_is_image(input)) return input_kind::pe_image;
    return input_kind_of_text(input);
}
