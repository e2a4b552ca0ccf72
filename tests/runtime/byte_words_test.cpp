#include "runtime/byte_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int64_t first_control_by_bytes(const uint8_t* bytes, int64_t from, int64_t size) {
    for (int64_t i = from; i < size; ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) return i;
    return size;
}

// Every start and end over texts whose one control byte (or none) stands
// anywhere: the word loop, the shifted last word and the short tail must
// agree with a look at each byte, and nothing past size may count. Each
// text is copied to storage of exactly its size, so that a read past it
// shows under the sanitizers.
TEST(ByteWords, ControlSearchAgreesWithBytes) {
    const uint8_t controls[] = {0, '\n', '\r', 0x1F, 0x7F};
    for (int64_t size = 0; size <= 40; ++size) {
        for (int64_t mark = -1; mark < size; ++mark) {
            for (uint8_t control : controls) {
                std::unique_ptr<uint8_t[]> text(new uint8_t[size ? size : 1]);
                for (int64_t i = 0; i < size; ++i) text[i] = static_cast<uint8_t>(i == mark ? control : 'a' + i % 3 * 0x1F);
                for (int64_t from = 0; from <= size; ++from) {
                    SCOPED_TRACE(testing::Message() << "size " << size << " mark " << mark << " from " << from);
                    EXPECT_EQ(control_at_or_after(text.get(), from, size),
                              first_control_by_bytes(text.get(), from, size));
                }
                if (mark < 0) break;
            }
        }
    }
}

// A word of eight bytes, each given; the first the lowest.
uint64_t word_of(const uint8_t (&b)[8]) { return little_word(b); }

// Helpers said to be exact in every byte must be so whatever the other
// bytes hold: each byte value at each place, among neighbours that are all
// digits, all the value itself, or all 0xFF.
TEST(ByteWords, ExactHelpersMarkEveryByte) {
    for (int place = 0; place < 8; ++place) {
        for (int value = 0; value < 256; ++value) {
            for (int neighbour : {int{'5'}, value, 0xFF}) {
                uint8_t b[8];
                std::memset(b, neighbour, sizeof b);
                b[place] = static_cast<uint8_t>(value);
                const uint64_t word = word_of(b);
                uint64_t non_digits = 0, spaces = 0;
                for (int i = 0; i < 8; ++i) {
                    if (b[i] < '0' || b[i] > '9') non_digits |= uint64_t{0x80} << (8 * i);
                    if (b[i] == ' ') spaces |= uint64_t{0x80} << (8 * i);
                }
                SCOPED_TRACE(testing::Message() << "place " << place << " value " << value << " among "
                                                << neighbour);
                ASSERT_EQ(non_digit_bytes(word), non_digits);
                ASSERT_EQ(bytes_equal_exact(word, ' '), spaces);
            }
        }
    }
}

TEST(ByteWords, ByteIndexesAndFirstBytes) {
    EXPECT_EQ(lowest_byte_index(0x80), 0);
    EXPECT_EQ(highest_byte_index(0x80), 0);
    EXPECT_EQ(lowest_byte_index(byte_highs), 0);
    EXPECT_EQ(highest_byte_index(byte_highs), 7);
    EXPECT_EQ(lowest_byte_index(0x0000800000008000u), 1);
    EXPECT_EQ(highest_byte_index(0x0000800000008000u), 5);
    EXPECT_EQ(highest_byte_index(uint64_t{1} << 63), 7);
    const uint64_t first[] = {0, 0x80, 0x8080, 0x808080, 0x80808080, 0x8080808080, 0x808080808080,
                              0x80808080808080, byte_highs};
    for (int n = 0; n <= 8; ++n) EXPECT_EQ(first_byte_highs(n), first[n]) << n;
}

// The words of texts of one length shorter than eight are equal exactly
// when the texts are: a text differing in any one byte gives another word.
// Each text stands in storage of exactly its size.
TEST(ByteWords, ShortWordHoldsEveryByte) {
    for (size_t n = 1; n < 8; ++n) {
        std::unique_ptr<char[]> a(new char[n]), b(new char[n]);
        std::memset(a.get(), 'k', n);
        const uint64_t same = short_word(a.get(), n);
        for (size_t at = 0; at < n; ++at) {
            for (int value : {0, int{'K'}, 0x80, 0xFF}) {
                std::memcpy(b.get(), a.get(), n);
                b[at] = static_cast<char>(value);
                EXPECT_NE(short_word(b.get(), n), same) << n << " " << at << " " << value;
            }
        }
        std::memcpy(b.get(), a.get(), n);
        EXPECT_EQ(short_word(b.get(), n), same);
    }
}

// Words order as their bytes do, compared as unsigned bytes from the first.
TEST(ByteWords, OrderedWordsOrderAsBytes) {
    const char* const sorted[] = {"\0\0\0\0\0\0\0\0", "\0\0\0\0\0\0\0\x01", "\x01\0\0\0\0\0\0\0",
                                  "aaaaaaab",                 "aaaaaaba",                 "b\0\0\0\0\0\0\0",
                                  "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\x80\0\0\0\0\0\0\0",
                                  "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"};
    for (size_t i = 1; i < sizeof sorted / sizeof sorted[0]; ++i)
        EXPECT_LT(ordered_word(sorted[i - 1]), ordered_word(sorted[i])) << i;
}

}  // namespace
