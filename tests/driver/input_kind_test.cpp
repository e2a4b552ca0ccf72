/*
 * Checks that a file's kind is recognised from its leading bytes. One table serves two routes: the
 * bytes handed over directly, and the same bytes behind an input whose position is moved first. A
 * directory has no bytes to compare, so it gets a test of its own.
 */
#include "driver/input_kind.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/memory_input.h"

namespace {

// The bytes are a std::string so that a row can hold NULs and carry its exact length.
struct kind_case {
    const char* what;
    std::string bytes;
    input_kind kind;
};

// The xz row needs its explicit length of 8, as its NULs would otherwise end the string early; its
// literal is split so that the 7 is not taken into the hex escape.
const kind_case kind_cases[] = {
    {"GNU and COFF ar", "!<arch>\n/               0", input_kind::ar_archive},
    {"b.out ar", "!<bout>\n", input_kind::ar_archive},
    {"ELF ar", "!<elf_>\nrest", input_kind::ar_archive},
    {"AIX small", "<aiaff>\n0000", input_kind::aix_small_archive},
    {"AIX big", "<bigaf>\n0000", input_kind::aix_big_archive},
    {"thin ar", "!<thin>\n/", input_kind::thin_archive},
    {"gzip, shorter than any archive magic", "\x1f\x8b", input_kind::gzip_data},
    {"bzip2", "BZh91AY&SY", input_kind::bzip2_data},
    {"xz", std::string("\xfd" "7zXZ\0\0\x04", 8), input_kind::xz_data},
    {"zstd", "\x28\xb5\x2f\xfd\x04", input_kind::zstd_data},
    {"one byte of gzip", "\x1f", input_kind::unknown},
    {"a magic one byte short", "!<arch>", input_kind::unknown},
    {"a magic without its newline", "!<arch> x", input_kind::unknown},
    {"empty", "", input_kind::unknown},
};

TEST(InputKind, FromFirstBytes) {
    for (const kind_case& c : kind_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(input_kind_of_bytes(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                      static_cast<int64_t>(c.bytes.size())),
                  c.kind);
    }
}

// The kind is read at offset 0 wherever the position stood, and the
// position is left there for the reader of the kind.
TEST(InputKind, FromTheInputsStartWhereverItsPositionStood) {
    for (const kind_case& c : kind_cases) {
        SCOPED_TRACE(c.what);
        // The start, a point inside most rows, and 5 bytes past the end, which for the empty row
        // is offset 5.
        for (int64_t position : {int64_t{0}, int64_t{3}, static_cast<int64_t>(c.bytes.size()) + 5}) {
            linput_ptr input(linput_over_bytes(c.bytes));
            linput_seek(input.get(), position, seek_set);
            EXPECT_EQ(input_kind_of(input.get()), c.kind);
            // A seek by 0 from the current position reports where the call above left it.
            EXPECT_EQ(linput_seek(input.get(), 0, seek_cur), 0);
        }
    }
}

#if !defined(_WIN32)
// A directory opens as a stream on POSIX, and only the read tells.
TEST(InputKind, ADirectoryIsToldByItsRead) {
    std::FILE* stream = std::fopen(".", "rb");
    // An assertion that stops the test, since the stream is used next.
    ASSERT_NE(stream, nullptr);
    linput_ptr input(linput_from_stream(stream));
    EXPECT_EQ(input_kind_of(input.get()), input_kind::directory);
}
#endif

}  // namespace
