/*
 * Checks decoding of UTF-8, its conversion to UTF-16 and copying it into a fixed buffer. The
 * decoder yields one code point per call, and the conversions are compared unit by unit after
 * units_of has checked and dropped the terminator. The two conversions differ on bad input:
 * utf8_to_utf16 keeps what came before the fault and returns false, while utf8_to_wide_system
 * returns nothing at all. The inputs cluster at the edges of the encoding, such as overlong forms,
 * surrogates and cut sequences.
 */
#include "runtime/encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/run_failure.h"

namespace {

// A count of 0 and a lone terminator both come back as an empty string, so tests that need the
// difference look at count themselves.
std::u16string units_of(const grow_wstring& w) {
    // count includes the terminator, which must be there.
    if (w.count == 0) return {};
    EXPECT_EQ(w.data[w.count - 1], 0);
    return std::u16string(w.data, w.count - 1);
}

TEST(Utf8Decode, LeadByteClassesAndRanges) {
    struct decode_case {
        const char* what;
        const char* bytes;
        int32_t value;
        // The cursor moves only past a decoded character. It stays both at the terminator, which
        // gives 0, and at an invalid sequence, which gives -1.
        int advance;  // 0 when the cursor must stay
    };
    const decode_case cases[] = {
        {"terminator", "", 0, 0},
        {"ascii", "A", 0x41, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"smallest two-byte", "\xC2\x80", 0x80, 2},
        {"overlong two-byte", "\xC0\x80", -1, 0},
        {"overlong C1", "\xC1\xBF", -1, 0},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"encoded surrogate is accepted", "\xED\xA0\x80", 0xD800, 3},
        {"overlong three-byte", "\xE0\x9F\xBF", -1, 0},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"largest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"above U+10FFFF", "\xF4\x90\x80\x80", -1, 0},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", -1, 0},
        {"F8 lead", "\xF8\x88\x80\x80\x80", -1, 0},
        {"FF lead", "\xFF", -1, 0},
        {"lone continuation", "\x80", -1, 0},
        {"bad continuation", "\xC3\x41", -1, 0},
        {"cut by the terminator", "\xE2\x82", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char* cursor = c.bytes;
        EXPECT_EQ(utf8_decode_char(&cursor), c.value);
        EXPECT_EQ(cursor - c.bytes, c.advance);
    }
}

TEST(Utf8Decode, WalksAText) {
    const char* cursor = "a\xC3\xA9\xF0\x9F\x98\x80";
    std::vector<int32_t> values;
    // The loop ends on 0 or -1 alike; the check of *cursor below shows that it was the terminator
    // and not a fault.
    for (int32_t v; (v = utf8_decode_char(&cursor)) > 0;) values.push_back(v);
    EXPECT_EQ(values, (std::vector<int32_t>{0x61, 0xE9, 0x1F600}));
    EXPECT_EQ(*cursor, 0);
}

TEST(Utf8ToUtf16, ConvertsAndStopsAtInvalidInput) {
    struct case_ {
        const char* what;
        const char* text;
        bool ok;
        std::u16string units;
    };
    // U+1F600 minus 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    const case_ cases[] = {
        {"supplementary becomes a pair", "\xF0\x9F\x98\x80", true, u"\xD83D\xDE00"},
        {"mixed", "a\xC3\xA9\xE2\x82\xAC", true, u"a\u00E9\u20AC"},
        {"empty", "", true, u""},
        {"units before the fault stay", "ab\xC0\x80z", false, u"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        grow_wstring out;
        EXPECT_EQ(utf8_to_utf16(out, c.text), c.ok);
        EXPECT_EQ(units_of(out), c.units);
    }
    grow_wstring out;
    EXPECT_FALSE(utf8_to_utf16(out, nullptr));
}

TEST(Utf8ToWideSystem, StrictConversionForNames) {
    grow_wstring name = utf8_to_wide_system("dir/\xC3\xA9.lib");
    EXPECT_EQ(units_of(name), u"dir/\u00E9.lib");
    // Only the terminator: callers take fewer than two units as a failure.
    EXPECT_EQ(utf8_to_wide_system("").count, 1u);
    // A surrogate encoded in UTF-8 is refused here, although utf8_decode_char accepts it. One
    // fault anywhere drops the whole name, leaving count 0 instead of the 1 that an empty name
    // has.
    const char* refused[] = {"\xC0\x80", "a\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE2\x82", "\x80"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8_to_wide_system(text).count, 0u);
    }
}

TEST(CopyUtf8Bounded, NeverLeavesHalfACharacter) {
    struct case_ {
        const char* what;
        const char* src;
        int64_t size;
        bool whole;
        std::string kept;
    };
    // Size includes the terminator. With size 3, "a" and C3 would fit, but C3 lacks its second
    // byte and is dropped. With size 6, the four-byte character ends exactly at the cut and stays;
    // with size 5, its three bytes go. Continuation bytes without a lead are dropped as well.
    const case_ cases[] = {
        {"cut two-byte character goes", "a\xC3\xA9", 3, false, "a"},
        {"everything fits", "a\xC3\xA9", 4, true, "a\xC3\xA9"},
        {"four-byte character ending at the cut stays", "a\xF0\x9F\x98\x80z", 6, false, "a\xF0\x9F\x98\x80"},
        {"cut four-byte character goes", "a\xF0\x9F\x98\x80", 5, false, "a"},
        {"ascii cut", "abcdef", 4, false, "abc"},
        {"room for the terminator only", "abc", 1, false, ""},
        {"stray continuation bytes", "\x80\x80\x80\x80\x80", 4, false, ""},
        {"exact fit", "abc", 4, true, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[16];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(copy_utf8_bounded(buffer, c.src, c.size), c.whole);
        EXPECT_EQ(std::string(buffer), c.kept);
        EXPECT_EQ(buffer[c.size], 'X');  // nothing written past the buffer
    }
}

TEST(CopyUtf8Bounded, BadSizesAreInternalErrors) {
    char buffer[4];
    // Size 0 has its own number here, 1538, where copy_bounded reports 520; a negative size is
    // 1225 in both.
    EXPECT_EQ(failure_message([&] { copy_utf8_bounded(buffer, "a", 0); }),
              internal_error_message(1538));
    EXPECT_EQ(failure_message([&] { copy_utf8_bounded(buffer, "a", -1); }),
              internal_error_message(1225));
}

}  // namespace
