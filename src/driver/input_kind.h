// What a library named on the command line is: the one place that tells
// the kinds of input apart, from their first bytes, so that a new kind is
// a new reader behind it and every other kind reads on as before.
#pragma once

#include <cstdint>

#include "runtime/input_file.h"

enum class input_kind {
    ar_archive,         // "!<arch>\n", and the rarer "!<bout>\n" and "!<elf_>\n"
    aix_small_archive,  // "<aiaff>\n": listed, not converted
    aix_big_archive,    // "<bigaf>\n": listed, not converted
    pe_image,           // "MZ", leading to "PE\0\0" and a PE32 or PE32+ optional header
    module_definition,  // a text whose first statement is LIBRARY, NAME or EXPORTS
    // Refused, each with its own reason: what the file is instead.
    thin_archive,       // "!<thin>\n": its members live outside it
    gzip_data,
    bzip2_data,
    xz_data,
    zstd_data,
    directory,
    unknown,
};

// No magic this program knows is longer.
constexpr int64_t input_magic_size = 8;

// The kind of an input whose first n bytes are bytes.
input_kind input_kind_of_bytes(const uint8_t* bytes, int64_t n);
// The kind of the input from its first bytes, read at offset 0 wherever its
// position stood; the position is left at 0. Input that cannot be read is
// of no kind, but for a directory, which the read tells.
input_kind input_kind_of(linput* input);
