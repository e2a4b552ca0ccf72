// The contract of platform_utf8_to_wide that every platform's layer keeps:
// strict UTF-8 as the platform's own converter with invalid characters
// refused, sizes counted in UTF-16 units with the terminator.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/platform.h"

inline void check_utf8_to_wide_contract() {
    struct case_ {
        const char* what;
        const char* text;
        int needed;  // 0: refused
    };
    const case_ cases[] = {
        {"empty", "", 1},
        {"ascii", "ab", 3},
        {"two bytes", "\xC3\xA9", 2},
        {"pair", "\xF0\x9F\x98\x80", 3},
        {"largest", "\xF4\x8F\xBF\xBF", 3},
        {"overlong", "\xC0\xAF", 0},
        {"overlong three-byte", "\xE0\x80\xAF", 0},
        {"encoded surrogate", "\xED\xB0\x80", 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"F5 lead", "\xF5\x80\x80\x80", 0},
        {"truncated", "a\xE2\x82", 0},
        {"lone continuation", "\xBF", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform_utf8_to_wide(c.text, nullptr, 0), c.needed);
        char16_t out[8];
        EXPECT_EQ(platform_utf8_to_wide(c.text, out, 8), c.needed);
    }
    char16_t out[4] = {u'X', u'X', u'X', u'X'};
    EXPECT_EQ(platform_utf8_to_wide("a\xF0\x9F\x98\x80", out, 3), 0);  // needs 4
    EXPECT_EQ(out[3], u'X');
    ASSERT_EQ(platform_utf8_to_wide("a\xF0\x9F\x98\x80", out, 4), 4);
    EXPECT_EQ(std::u16string(out, 4), std::u16string(u"a\xD83D\xDE00", 4));
    EXPECT_EQ(platform_utf8_to_wide("abc", out, 3), 0);  // no room for the terminator
    EXPECT_EQ(platform_utf8_to_wide(nullptr, nullptr, 0), 0);
}
