#include "driver/input_kind.h"

#include <cstring>

namespace {

struct magic_row {
    const char* magic;  // input_magic_size bytes
    input_kind kind;
};

constexpr magic_row magics[] = {
    {"!<arch>\n", input_kind::ar_archive},
    {"!<bout>\n", input_kind::ar_archive},
    {"!<elf_>\n", input_kind::ar_archive},
    {"<aiaff>\n", input_kind::aix_small_archive},
    {"<bigaf>\n", input_kind::aix_big_archive},
};

}  // namespace

input_kind input_kind_of_bytes(const uint8_t* bytes, int64_t n) {
    if (n < input_magic_size) return input_kind::unknown;
    for (const magic_row& row : magics)
        if (std::memcmp(bytes, row.magic, input_magic_size) == 0) return row.kind;
    return input_kind::unknown;
}

input_kind input_kind_of(linput* input) {
    uint8_t first[input_magic_size];
    if (linput_seek(input, 0, seek_set) != 0) return input_kind::unknown;
    const int64_t got = linput_read(input, first, input_magic_size);
    linput_seek(input, 0, seek_set);
    return input_kind_of_bytes(first, got);
}
