/*
 * Runs tables of inputs through path_file_part and path_join and checks string_tolower, all on
 * plain C strings and caller-owned buffers. Table rows are traced by path or title, so a failure
 * points at its case. Expected joins go through joined, which puts in the platform's separator,
 * while separators inside a component keep their own spelling. Bad buffer sizes are checked by the
 * internal error text they raise.
 */
#include "runtime/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/platform.h"
#include "support/run_failure.h"

namespace {

// Joined paths use the platform's separator; expectations are written with
// '|' where it goes.
std::string joined(std::string text) {
    for (char& c : text)
        if (c == '|') c = platform_path_separator;
    return text;
}

TEST(PathFilePart, AfterTheLastSeparatorOrDrive) {
    struct case_ {
        const char* path;
        const char* part;
    };
    const case_ cases[] = {
        {"C:\\dir\\file.obj", "file.obj"},
        {"C:file", "file"},
        {"file", "file"},
        {"a/b\\c", "c"},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(path_file_part(c.path), c.part);
    }
    const char* path = "x/y";
    EXPECT_EQ(path_file_part(path), path + 2);  // a pointer into the path
    EXPECT_EQ(path_file_part(nullptr), nullptr);
}

TEST(PathJoin, JoinsWithOneSeparator) {
    struct case_ {
        const char* what;
        const char* first;
        const char* second;
        // The size counts the terminator. "abc" fills size 4; size 5 could take a separator but no
        // character after it, so the result stays "abc"; size 7 holds "abc", a separator, "de" and
        // the terminator.
        int64_t size;
        std::string result;
    };
    const case_ cases[] = {
        {"trailing separator", "C:\\Temp\\", "f.tmp", 64, joined("C:\\Temp|f.tmp")},
        {"current directory", ".", "f.tmp", 64, joined(".|f.tmp")},
        {"separators on both sides", "a/", "/b/", 64, joined("a|b")},
        {"bare drive keeps its separator", "C:\\", nullptr, 64, joined("C:|")},
        {"drive without separator stays", "C:", nullptr, 64, "C:"},
        {"no components", nullptr, nullptr, 64, ""},
        {"first fills the buffer", "abc", "def", 4, "abc"},
        {"room only for the separator", "abc", "def", 5, "abc"},
        {"second is cut", "abc", "defgh", 7, joined("abc|de")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[80];
        // The filler shows a write past the given size: the largest size is 64 and the buffer has
        // 80 bytes, so buffer[c.size] exists for each case.
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(path_join(buffer, c.size, c.first, c.second, nullptr), buffer);
        EXPECT_EQ(std::string(buffer), c.result);
        EXPECT_EQ(buffer[c.size], 'X');
    }
}

TEST(PathJoin, ThreeComponentsAndInPlace) {
    char buffer[64];
    path_join(buffer, sizeof buffer, "a", "b\\", "\\c", nullptr);
    EXPECT_EQ(std::string(buffer), joined("a|b|c"));
    // The directory already in the buffer is joined without a copy.
    std::strcpy(buffer, "/tmp/");
    path_join(buffer, sizeof buffer, buffer, "zud12345.tmp", nullptr);
    EXPECT_EQ(std::string(buffer), joined("/tmp|zud12345.tmp"));
    EXPECT_EQ(path_join(nullptr, 4, "a", nullptr), nullptr);
}

TEST(Paths, BadSizesAreInternalErrors) {
    struct case_ {
        const char* what;
        void (*call)();
        int number;
    };
    // Static, because the lambdas must capture nothing to convert to the plain function pointer in
    // call, and so cannot use an automatic array.
    static char buffer[8];
    const case_ cases[] = {
        {"join, negative size", [] { path_join(buffer, -1, "a", nullptr); }, 1225},
        {"join, no room for the terminator", [] { path_join(buffer, 0, nullptr); }, 519},
        {"join, no room for the first component", [] { path_join(buffer, 0, "a", nullptr); }, 1538},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure_message(c.call), internal_error_message(c.number));
    }
}

TEST(StringTolower, ChangesOnlyAsciiCapitals) {
    // An array, since the text is changed in place. C3 89 is a capital in UTF-8 but not in ASCII,
    // so its bytes stay; '[' follows 'Z' directly in ASCII and checks the upper end of the range.
    char text[] = "KERNEL32.DLL \xC3\x89 Az[";
    EXPECT_EQ(string_tolower(text), text);
    EXPECT_STREQ(text, "kernel32.dll \xC3\x89 az[");
    EXPECT_EQ(string_tolower(nullptr), nullptr);
}

}  // namespace
